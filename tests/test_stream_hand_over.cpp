// OutputStream::hand_over: in the text form what is in hand reaches the
// file at once and the stream goes on, the bytes as one stream would write
// them; the records form keeps its blocks whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/failure.h"
#include "platform/streams.h"
#include "support/memory_files.h"

namespace kestra {
namespace {

TEST(StreamHandOver, TextReachesTheFileAndGoesOn) {
  std::string file;
  OutputStream out(std::make_unique<test::MemoryOutput>(file), 64, OutputForm::text);
  out.write_text("first");
  out.hand_over();
  EXPECT_EQ(file, "first");
  out.hand_over();
  EXPECT_EQ(file, "first");
  // Past a block and through the window, after a hand-over.
  out.write_text(std::string(100, 'x'));
  std::uint8_t* at = out.window();
  at[0] = 'y';
  out.commit(at + 1);
  out.hand_over();
  EXPECT_EQ(file, "first" + std::string(100, 'x') + "y");
  EXPECT_EQ(out.bytes_written(), file.size());
  out.write_text("last");
  out.close();
  EXPECT_EQ(file, "first" + std::string(100, 'x') + "ylast");
}

TEST(StreamHandOver, RecordsKeepTheirBlocks) {
  std::string file;
  OutputStream out(std::make_unique<test::MemoryOutput>(file), 256, OutputForm::records);
  out.write_text("text");
  out.hand_over();
  EXPECT_EQ(file, "");
  out.close();
  EXPECT_EQ(file.size(), RecordSize);
}

// A disk that is full when the bytes are handed over fails as a write of
// a block does.
TEST(StreamHandOver, AFullDiskFails) {
  std::string file;
  OutputStream out(std::make_unique<test::MemoryOutput>(file, 3), 64, OutputForm::text);
  out.write_text("more than fits");
  try {
    out.hand_over();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.code(), error::DiskFull);
  }
}

}  // namespace
}  // namespace kestra
