#include "from_wordstar/event_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kestra {
namespace {

// Events gather in blocks of this size, and this many wait at most: the
// producer runs that far ahead, in little memory.
constexpr std::size_t BlockBytes = 64 * 1024;
constexpr std::size_t BlocksAhead = 3;

}  // namespace

// The blocks between the two threads.
class Handover {
 public:
  using Block = EventWriter::Block;

  static Block make_block(std::size_t capacity) {
    return {std::make_unique<char[]>(capacity), capacity, 0};
  }

  // The producer's thread: a full block passed on, and one to fill next.
  Block pass(Block full) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_) throw Stopped{};
    full_.push_back(std::move(full));
    changed_.notify_all();
    changed_.wait(lock, [this] { return stopped_ || full_.size() < BlocksAhead; });
    if (stopped_) throw Stopped{};
    if (empty_.empty()) {
      lock.unlock();
      return make_block(BlockBytes);
    }
    Block next = std::move(empty_.back());
    empty_.pop_back();
    return next;
  }
  // The producer ended, with `failure` if it failed; `last` holds the
  // events before the end.
  void end(Block last, std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (last.used != 0) full_.push_back(std::move(last));
    ended_ = true;
    failure_ = std::move(failure);
    changed_.notify_all();
  }

  // The caller's thread: the next block to play in `block` (which gives
  // back the one played); false once every block is played.
  bool next(Block& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (block.data) {
      block.used = 0;
      empty_.push_back(std::move(block));
    }
    changed_.wait(lock, [this] { return ended_ || !full_.empty(); });
    if (full_.empty()) return false;
    block = std::move(full_.front());
    full_.pop_front();
    changed_.notify_all();
    return true;
  }
  // The player failed: the producer stops at its next block.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  std::exception_ptr failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> full_;
  std::vector<Block> empty_;
  bool ended_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

EventWriter::~EventWriter() = default;

char* EventWriter::next_block(std::size_t n) {
  if (block_.data) block_.used = static_cast<std::size_t>(at_ - block_.data.get());
  if (block_.used != 0) block_ = handover_.pass(std::move(block_));
  if (block_.capacity < n) block_ = Handover::make_block(std::max(BlockBytes, n));
  at_ = block_.data.get();
  limit_ = at_ + block_.capacity;
  return at_;
}

void EventWriter::close(std::exception_ptr failure) {
  if (block_.data) block_.used = static_cast<std::size_t>(at_ - block_.data.get());
  handover_.end(std::move(block_), std::move(failure));
}

bool run_behind(const std::function<void(EventWriter&)>& produce,
                const std::function<void(std::span<const char>)>& play) {
  Handover handover;
  std::thread producing;
  try {
    producing = std::thread([&] {
      EventWriter writer(handover);
      std::exception_ptr failure;
      try {
        produce(writer);
      } catch (const Stopped&) {
        return;  // the caller's thread raises the player's failure
      } catch (...) {
        failure = std::current_exception();
      }
      writer.close(std::move(failure));
    });
  } catch (const std::system_error&) {
    return false;
  }
  Handover::Block block;
  try {
    while (handover.next(block)) play({block.data.get(), block.used});
  } catch (...) {
    handover.stop();
    producing.join();
    throw;
  }
  producing.join();
  if (const std::exception_ptr failure = handover.failure()) std::rethrow_exception(failure);
  return true;
}

}  // namespace kestra
