// The notes' store: in memory up to its bound, then in the caller's
// scratch file, always given back whole and in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "from_wordstar/note_store.h"
#include "platform/channels.h"
#include "support/memory_files.h"
#include "support/reader_harness.h"

namespace kestra {
namespace {

// Appends pieces to a NoteStore, writes it to an OutputStream over a string and compares the
// result with the joined pieces. The table runs from no piece to one larger than the bound, and
// the scratch log counts how often the factory was used. The last test gives no factory, so the
// store has to hold everything in memory.
struct Case {
  const char* name;
  std::size_t limit;
  std::vector<std::string> appends;
  bool spills;
};

TEST(NoteStore, GivesBackEverythingInOrder) {
  const Case cases[] = {
      {"nothing", 8, {}, false},
      {"within the bound", 8, {"abc", "defgh"}, false},
      {"past the bound", 8, {"abc", "defgh", "i"}, true},
      {"one piece larger than the bound", 4, {"ab", std::string(100, 'x'), "cd"}, true},
      {"many small pieces", 3, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchLog scratch;
    NoteStore store(scratch.factory(), c.limit);
    std::string want;
    for (const std::string& a : c.appends) {
      store.append(a);
      want += a;
    }
    EXPECT_EQ(store.size(), want.size());
    EXPECT_EQ(store.spilled(), c.spills);
    // Many appends past the bound still share one scratch file.
    EXPECT_EQ(scratch.made, c.spills ? 1 : 0);
    std::string got;
    {
      OutputStream out(std::make_unique<test::MemoryOutput>(got), DefaultBlockSize, OutputForm::text);
      store.write_to(out);
      // Closing the stream delivers buffered bytes, so it comes before the comparison.
      out.close();
    }
    EXPECT_EQ(got, want);
    // Writing the store out also empties it.
    EXPECT_TRUE(store.empty());
  }
}

TEST(NoteStore, KeepsEverythingInMemoryWithoutAFactory) {
  // Eight bytes against a bound of 2 would spill if there were a factory.
  NoteStore store({}, 2);
  store.append("abcdef");
  store.append("gh");
  EXPECT_FALSE(store.spilled());
  std::string got;
  OutputStream out(std::make_unique<test::MemoryOutput>(got), DefaultBlockSize, OutputForm::text);
  store.write_to(out);
  out.close();
  EXPECT_EQ(got, "abcdefgh");
}

}  // namespace
}  // namespace kestra
