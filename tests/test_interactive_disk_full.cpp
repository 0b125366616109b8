// The interactive program writes its output behind the conversion, as
// main() sets it up; a disk that fills is still reported at the block that
// failed, in the words and at the place that writing in place gives, with
// the same whole records kept. Never at the close.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/channel_places.h"
#include "platform/channels.h"
#include "support/program_run.h"

namespace kestra::test {
namespace {

struct Ending {
  std::string report;
  std::string kept;
};

Ending convert_on_a_disk_of(std::uint64_t capacity, const std::string& text, bool written_behind) {
  ProgramRun run(written_behind);
  run.dir.write_file("a.txt", text);
  run.fs.capacity = capacity;
  run.play(" oa.txt<enter>a.ws<enter>");
  EXPECT_TRUE(run.outcome);
  if (!run.outcome) return {};
  EXPECT_EQ(run.outcome->status, 1);
  EXPECT_EQ(run.dir.read_file("a.txt"), text);
  return {run.outcome->report, run.dir.read_file("a.ws")};
}

// The report as the normal screen shows it once the program has ended: an
// empty row after it.
std::string place_report(int place) {
  return "\nDisk full in line " + std::to_string(place) + "\n\n";
}

TEST(InteractiveDiskFull, ReportedAtTheBlockThatFailed) {
  // About two and a half blocks of output: two whole blocks, then the last
  // write of the file.
  std::string text;
  while (text.size() < 5 * DefaultBlockSize / 2) text += "A line of some paragraph or other\r\n";
  text += "\x1a";
  std::string short_text;
  for (int i = 0; i < 200; ++i) short_text += "A line of some text\r\n";
  const struct {
    const char* what;
    std::uint64_t capacity;
    std::string text;
    int place;  // in place
  } cases[] = {
      {"in the first block", DefaultBlockSize / 2 + 100, text, place::WriteRecord},
      {"in the last write", 2 * DefaultBlockSize + 1000, text, place::WriteLastRecord},
      {"a short output", 256, short_text, place::WriteLastRecord},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Ending in_place = convert_on_a_disk_of(k.capacity, k.text, false);
    const Ending behind = convert_on_a_disk_of(k.capacity, k.text, true);
    EXPECT_EQ(in_place.report, place_report(k.place));
    EXPECT_EQ(behind.report, in_place.report);
    EXPECT_EQ(behind.kept, in_place.kept);
    EXPECT_EQ(behind.kept.size() % RecordSize, 0u);
  }
}

// A block that fails just before the last write of the file is told at
// that last write: one block late, at a write, with the same records.
TEST(InteractiveDiskFull, TheBlockBeforeTheLastIsToldAtTheLastWrite) {
  std::string text;
  while (text.size() < 5 * DefaultBlockSize / 2) text += "A line of some paragraph or other\r\n";
  const std::uint64_t capacity = DefaultBlockSize + 1000;
  const Ending in_place = convert_on_a_disk_of(capacity, text, false);
  const Ending behind = convert_on_a_disk_of(capacity, text, true);
  EXPECT_EQ(in_place.report, place_report(place::WriteRecord));
  EXPECT_EQ(behind.report, place_report(place::WriteLastRecord));
  EXPECT_EQ(behind.kept, in_place.kept);
}

}  // namespace
}  // namespace kestra::test
