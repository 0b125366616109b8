#pragma once
// Work handed from a thread of its own to the caller's thread as recorded
// events: the producing thread writes its events into blocks, a few of
// which wait at a time, and the caller plays each block in the order they
// came. What a block holds is the producer's and the player's affair.
//
// A failure of the producer is raised in the caller's thread once every
// block before it has been played; a failure of the player stops the
// producer at its next block (its writer raises Stopped there, which
// run_behind catches), and is raised.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <span>

namespace kestra {

class Handover;

// The producer stops: nothing more is played.
struct Stopped {};

// Where the producer writes its events.
class EventWriter {
 public:
  explicit EventWriter(Handover& handover) : handover_(handover) {}
  ~EventWriter();
  EventWriter(const EventWriter&) = delete;
  EventWriter& operator=(const EventWriter&) = delete;

  // Room for n bytes of events, with Slack more after them.
  static constexpr std::size_t Slack = 4;
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - at_) < n + Slack) [[unlikely]] return next_block(n + Slack);
    return at_;
  }
  // The events written at room() end here.
  void placed(char* end) { at_ = end; }
  // The end of the block in hand, for a producer that keeps its own place
  // in it between calls of room().
  char* limit() const { return limit_; }
  // The producer ended (with `failure` if it failed): the last block goes.
  void close(std::exception_ptr failure);

 private:
  friend class Handover;
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };

  char* next_block(std::size_t n);

  Handover& handover_;
  Block block_;
  char* at_ = nullptr;
  char* limit_ = nullptr;
};

// Runs produce(writer) on a thread of its own, and plays in this thread
// each block it writes, with `play`, until it returns: true. False when no
// thread could be had, before anything was done.
bool run_behind(const std::function<void(EventWriter&)>& produce,
                const std::function<void(std::span<const char>)>& play);

}  // namespace kestra
