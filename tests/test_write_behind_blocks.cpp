// A watched output written up to three blocks behind: the conversion hands
// blocks over without waiting for the ones before, the watch hears of each
// block written in turn, and a block that failed, learnt only at a later
// write, is reported at the place of the write just after it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "platform/channel_places.h"
#include "platform/failure.h"
#include "platform/streams.h"
#include "platform/write_behind.h"
#include "platform/write_watch.h"

namespace kestra {
namespace {

constexpr std::size_t Block = 4 * RecordSize;

// Writes wait at a gate until the test opens it; the write numbered
// `fails` (from 0) then fills the disk.
class GatedFile final : public HostFile {
 public:
  GatedFile(std::optional<int> fails, bool& waited_too_long)
      : waited_too_long_(waited_too_long), fails_(fails) {}
  IoResult read(std::span<std::uint8_t>) override { return {0, EBADF}; }
  IoResult write(std::span<const std::uint8_t> bytes) override {
    std::unique_lock lock(mutex_);
    // Bounded, so that a stream that waits for a write before the next
    // hand-over fails the test instead of hanging it.
    if (!opened_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; }))
      waited_too_long_ = true;
    if (fails_ && writes_++ == *fails_) return {0, ENOSPC};
    return {bytes.size(), 0};
  }
  int truncate(std::uint64_t) override { return 0; }
  int status(FileStatus& out) override {
    out = FileStatus{};
    out.kind = FileKind::regular;
    return 0;
  }
  int close() override { return 0; }
  void open_gate() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  bool& waited_too_long_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  const std::optional<int> fails_;
  int writes_ = 0;
};

// h: a block handed over; w: the oldest one written; l: one lost.
class LoggingWatch final : public WriteWatch {
 public:
  void handed_over() override { log += 'h'; }
  void written() override { log += 'w'; }
  void lost() override { log += 'l'; }
  std::string log;
};

TEST(WriteBehindBlocks, TheBlockThatFailedIsToldAtTheWriteAfterIt) {
  const struct {
    std::optional<int> fails;
    std::string log;
    int place;  // 0: no failure
  } cases[] = {
      {std::nullopt, "hhhwwwhw", 0},
      {0, "hhhl", place::WriteRecord},
      {1, "hhhwl", place::WriteRecord},
      // The block just before the last write: told at the last write.
      {2, "hhhwwl", place::WriteLastRecord},
      {3, "hhhwwwl", place::WriteLastRecord},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.fails ? *k.fails : -1);
    WriteBehind writer(WriteBehindPace::at_the_block(Block));
    bool waited_too_long = false;
    // Owned by the stream, which outlives the gate's use.
    auto* const gated = new GatedFile(k.fails, waited_too_long);
    LoggingWatch watch;
    int place = 0;
    {
      OutputStream out(writer.wrap(std::unique_ptr<HostFile>(gated)), Block);
      out.watch_writes(&watch);
      // Three whole blocks handed over while not one is written.
      out.write_text(std::string(3 * Block + 10, 'x'));
      EXPECT_EQ(watch.log, "hhh");
      gated->open_gate();
      try {
        out.close();
      } catch (const Failure& f) {
        place = f.place();
        EXPECT_EQ(f.error(), ENOSPC);
      }
    }
    EXPECT_FALSE(waited_too_long);
    EXPECT_EQ(watch.log, k.log);
    EXPECT_EQ(place, k.place);
  }
}

}  // namespace
}  // namespace kestra
