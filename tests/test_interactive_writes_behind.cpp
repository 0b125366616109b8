// The interactive program as main() sets it up where a core is spare (its
// input read ahead, its output written up to three blocks behind) against
// the same program reading and writing in place, with small blocks: a disk
// that fills, a read that fails or both, at any block, end the program with
// the same report, the same records kept and the same screen, so the screen
// shows no mark of a line that reading and writing in place never reached.
// So it is however far behind the writes are: on a slow disk the queue is
// full, and a failure is learnt only blocks after the block that failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/channel_places.h"
#include "platform/channels.h"
#include "support/program_run.h"

namespace kestra::test {
namespace {

constexpr std::size_t Block = 8 * RecordSize;

struct Ending {
  bool ended = false;
  int status = 0;
  std::string report;
  std::string kept;
  std::string screen;
  std::size_t beeps = 0;
  bool operator==(const Ending&) const = default;
};

struct Trouble {
  std::optional<std::uint64_t> capacity;
  std::optional<int> failed_read;  // reads that succeed before the one that fails
};

// How far the writes may fall behind, and how long each takes.
struct Queue {
  std::size_t blocks_ahead;
  std::chrono::microseconds write_lag;
};
const Queue Queues[] = {{1, {}}, {2, {}}, {3, {}}, {2, std::chrono::milliseconds(1)},
                        {3, std::chrono::milliseconds(1)}};
const Queue InPlace{0, {}};

std::string describe(const Queue& q) {
  return ", " + std::to_string(q.blocks_ahead) + " ahead, lag " +
         std::to_string(q.write_lag.count()) + " us";
}

Ending convert(const std::string& keys, const std::string& text, const Trouble& t,
               const Queue& queue) {
  const bool written_behind = queue.blocks_ahead > 0;
  ProgramRun run(written_behind, Block, written_behind ? queue.blocks_ahead : 1);
  run.locked_fs.write_lag = queue.write_lag;
  run.dir.write_file("a.txt", text);
  run.fs.capacity = t.capacity;
  if (t.failed_read) run.fs.inject({Call::read, EIO, *t.failed_read, 10});
  run.play(keys);
  Ending e;
  e.ended = run.outcome.has_value();
  if (run.outcome) {
    e.status = run.outcome->status;
    e.report = run.outcome->report;
  }
  e.kept = run.dir.read_file("a.ws");
  e.screen = run.console.dump();
  e.beeps = run.beeps();
  EXPECT_EQ(run.dir.read_file("a.txt"), text);
  return e;
}

// Paragraphs of lines, with a blank line now and then: a mark for each.
std::string paragraphs(std::size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i)
    s += "Line " + std::to_string(i) + " of a paragraph\r\n" + (i % 7 == 6 ? "\r\n" : "");
  return s + "\x1a";
}

const char* const Conversions[] = {" oa.txt<enter>a.ws<enter>", " whrsa.txt<enter>a.ws<enter>"};

TEST(InteractiveWritesBehind, AFailureEndsItAsInPlaceWithTheSameScreen) {
  const std::string text = paragraphs(12 * Block + 300);
  const std::optional<std::uint64_t> capacities[] = {
      std::nullopt, Block / 2 + 100, 3 * Block + 500, 5 * Block, 9 * Block + 1};
  // The first read is at the open, a failure of which is the dialogue's.
  const std::optional<int> failed_reads[] = {std::nullopt, 1, 2, 3, 4, 6, 9};
  for (const char* keys : Conversions) {
    for (const auto& capacity : capacities) {
      for (const auto& failed_read : failed_reads) {
        SCOPED_TRACE(std::string(keys) + " capacity " +
                     (capacity ? std::to_string(*capacity) : "none") + ", failed read after " +
                     (failed_read ? std::to_string(*failed_read) : "none"));
        const Trouble t{capacity, failed_read};
        const Ending in_place = convert(keys, text, t, InPlace);
        EXPECT_EQ(in_place.status, capacity || failed_read ? 1 : 0);
        for (const Queue& queue : Queues) {
          SCOPED_TRACE(describe(queue));
          const Ending behind = convert(keys, text, t, queue);
          EXPECT_EQ(behind.report, in_place.report);
          EXPECT_EQ(behind.kept, in_place.kept);
          EXPECT_EQ(behind.screen, in_place.screen);
          EXPECT_TRUE(behind == in_place);
        }
      }
    }
  }
}

// The one difference there is: a block that fails just before the last
// write of the file is told at that last write. Its place is the last
// write's; the records kept and the marks shown are those in place.
TEST(InteractiveWritesBehind, TheBlockBeforeTheLastShowsNoMarkPastIt) {
  // Two whole blocks of output, then the last write.
  std::string text = paragraphs(2 * Block + Block / 3);
  text.pop_back();  // no end marker: the whole file is read
  const Trouble t{Block + 200, std::nullopt};
  for (const char* keys : Conversions) {
    SCOPED_TRACE(keys);
    const Ending in_place = convert(keys, text, t, InPlace);
    for (const Queue& queue : Queues) {
      SCOPED_TRACE(describe(queue));
      Ending behind = convert(keys, text, t, queue);
      const std::string told = " in line " + std::to_string(place::WriteLastRecord);
      const std::string there = " in line " + std::to_string(place::WriteRecord);
      ASSERT_NE(in_place.report.find(there), std::string::npos) << in_place.report;
      ASSERT_NE(behind.report.find(told), std::string::npos) << behind.report;
      behind.report.replace(behind.report.find(told), told.size(), there);
      behind.screen.replace(behind.screen.find(told), told.size(), there);
      EXPECT_EQ(behind.screen, in_place.screen);
      EXPECT_TRUE(behind == in_place);
    }
  }
}

}  // namespace
}  // namespace kestra::test
