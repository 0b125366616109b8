// Events handed from a thread of their own to the caller's: every block is
// played, in order, whichever side is the faster and however long the
// other waits; a failure on either side ends both as event_blocks.h says.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

#include "from_wordstar/event_blocks.h"

namespace kestra {
namespace {

// Numbered events of 8 bytes, enough of them to fill many blocks.
constexpr std::uint64_t Events = 200'000;

void produce_numbers(EventWriter& out, std::uint64_t count, int pause_every) {
  for (std::uint64_t n = 0; n < count; ++n) {
    char* p = out.room(8);
    std::memcpy(p, &n, 8);
    out.placed(p + 8);
    if (pause_every != 0 && n % pause_every == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

struct Player {
  std::uint64_t next = 0;
  int pause_every = 0;
  std::uint64_t blocks = 0;
  void operator()(std::span<const char> events) {
    ASSERT_EQ(events.size() % 8, 0u);
    for (std::size_t at = 0; at < events.size(); at += 8) {
      std::uint64_t n;
      std::memcpy(&n, events.data() + at, 8);
      ASSERT_EQ(n, next);
      ++next;
    }
    if (pause_every != 0 && ++blocks % pause_every == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST(EventBlocks, PlaysEveryEventInOrderWhicheverSideWaits) {
  // Events, and how often the producer and the player pause: neither, the
  // producer the slower, the player the slower; and a producer of less
  // than a block, whose end alone wakes the player.
  struct Run {
    std::uint64_t count;
    int produce_pause, play_pause;
  };
  for (const Run& run : {Run{Events, 0, 0}, Run{Events, 5000, 0}, Run{Events, 0, 1}, Run{10, 3, 0}}) {
    Player player;
    player.pause_every = run.play_pause;
    const bool behind =
        run_behind([&](EventWriter& out) { produce_numbers(out, run.count, run.produce_pause); },
                   [&](std::span<const char> events) { player(events); });
    ASSERT_TRUE(behind);
    EXPECT_EQ(player.next, run.count) << run.produce_pause << ' ' << run.play_pause;
  }
}

TEST(EventBlocks, AProducerFailureComesAfterEveryBlockBeforeIt) {
  Player player;
  try {
    run_behind(
        [&](EventWriter& out) {
          produce_numbers(out, Events, 0);
          throw std::runtime_error("read failed");
        },
        [&](std::span<const char> events) { player(events); });
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "read failed");
  }
  EXPECT_EQ(player.next, Events);
}

// The player fails while the producer waits at a full queue: the producer
// stops, and the player's failure is raised.
TEST(EventBlocks, APlayerFailureStopsTheProducerThatWaits) {
  std::uint64_t produced = 0;
  bool producer_stopped = true;
  try {
    run_behind(
        [&](EventWriter& out) {
          for (;; ++produced) {
            char* p = out.room(8);
            std::memcpy(p, &produced, 8);
            out.placed(p + 8);
            if (produced == 100 * Events) {
              producer_stopped = false;  // never stopped
              return;
            }
          }
        },
        [&](std::span<const char>) {
          // Long enough for the producer to fill the queue and wait.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          throw std::runtime_error("disk full");
        });
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
  EXPECT_TRUE(producer_stopped);
  EXPECT_LT(produced, Events) << "the producer ran on far past the queue";
}

// A producer with nothing to hand over: nothing is played.
TEST(EventBlocks, AnEmptyProducerPlaysNothing) {
  int played = 0;
  EXPECT_TRUE(run_behind([](EventWriter&) {}, [&](std::span<const char>) { ++played; }));
  EXPECT_EQ(played, 0);
}

}  // namespace
}  // namespace kestra
