// The names of a --files-from list: ended by line ends or NUL bytes, the
// last one without its end, empty ones skipped, names that cannot be paths
// refused one by one, a failed read told, and any number of names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/name_list.h"
#include "support/memory_files.h"

namespace kestra {
namespace {

using test::MemoryInput;

// What the list gives, one word per entry: the name, or "<too long>",
// "<NUL>", "<failed>".
std::vector<std::string> read_all(NameList& list) {
  std::vector<std::string> out;
  std::string name;
  for (;;) {
    switch (list.next(name)) {
      case NameList::Next::name: out.push_back(name); break;
      case NameList::Next::too_long: out.push_back("<too long>"); break;
      case NameList::Next::holds_nul: out.push_back("<NUL>"); break;
      case NameList::Next::failed: out.push_back("<failed>"); return out;
      case NameList::Next::end: return out;
    }
  }
}

TEST(BatchNameList, NamesEndAtLineEndsOrNulBytes) {
  using namespace std::string_literals;
  const std::string long_name(NameList::MaxName, 'x');
  const struct {
    std::string bytes;
    bool nul;
    std::vector<std::string> names;
    std::uint64_t empty;
  } cases[] = {
      {"", false, {}, 0},
      {"A.WS\nB.WS\n", false, {"A.WS", "B.WS"}, 0},
      {"A.WS\nlast without end", false, {"A.WS", "last without end"}, 0},
      {"\n\nA.WS\n\n\nB.WS\n\n", false, {"A.WS", "B.WS"}, 5},
      {" two  spaces \nCR\r\n\xff\xfe\n", false, {" two  spaces ", "CR\r", "\xff\xfe"}, 0},
      {"a\0b\nc\n"s, false, {"<NUL>", "c"}, 0},
      {"with space\0with\nnewline\0\0last"s, true, {"with space", "with\nnewline", "last"}, 1},
      {"\0"s, true, {}, 1},
      {"a\n\0b\0"s, true, {"a\n", "b"}, 0},
      {long_name + "\n" + long_name + "y\nz", false, {long_name, "<too long>", "z"}, 0},
  };
  for (const auto& k : cases) {
    MemoryInput file(k.bytes);
    NameList list(file, k.nul);
    EXPECT_EQ(read_all(list), k.names) << testing::PrintToString(k.bytes);
    EXPECT_EQ(list.empty_skipped(), k.empty) << testing::PrintToString(k.bytes);
    EXPECT_EQ(list.error(), 0);
  }
}

TEST(BatchNameList, EachEntryKnowsItsLine) {
  const std::string bytes = "a\n\nb\n" + std::string(5000, 'x') + "\nc";
  MemoryInput file(bytes);
  NameList list(file, false);
  std::string name;
  std::vector<std::uint64_t> lines;
  for (NameList::Next got; (got = list.next(name)) != NameList::Next::end;) lines.push_back(list.entry());
  EXPECT_EQ(lines, (std::vector<std::uint64_t>{1, 3, 4, 5}));
}

TEST(BatchNameList, AFailedReadIsToldAfterTheNamesBeforeIt) {
  const std::string bytes = "one\ntwo\nthree\n";
  const struct {
    std::size_t fail_at;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"<failed>"}},
      {2, {"<failed>"}},
      {4, {"one", "<failed>"}},
      {6, {"one", "<failed>"}},
      {8, {"one", "two", "<failed>"}},
  };
  for (const auto& k : cases) {
    MemoryInput file(bytes, k.fail_at);
    NameList list(file, false);
    EXPECT_EQ(read_all(list), k.names) << k.fail_at;
    EXPECT_EQ(list.error(), EIO);
    std::string name;
    EXPECT_EQ(list.next(name), NameList::Next::failed) << "and it stays failed";
  }
}

// A list far longer than the reader's block, names across block ends.
TEST(BatchNameList, AnyNumberOfNamesComeThroughInOrder) {
  std::string bytes;
  std::vector<std::string> names;
  for (int i = 0; i < 100'000; ++i) {
    std::string name = "dir " + std::to_string(i % 97) + "/file\n" + std::to_string(i) + ".WS";
    bytes += name;
    bytes += '\0';
    names.push_back(std::move(name));
  }
  MemoryInput file(bytes);
  NameList list(file, true);
  EXPECT_EQ(read_all(list), names);
}

}  // namespace
}  // namespace kestra
