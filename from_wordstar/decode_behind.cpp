#include "from_wordstar/decode_behind.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "from_wordstar/decoder_loop.h"

namespace kestra {
namespace {

// Events gather in blocks of this size, and this many wait at most: the
// decoding runs that far ahead, in little memory.
constexpr std::size_t BlockBytes = 128 * 1024;
constexpr std::size_t BlocksAhead = 3;

using decoded_events::Event;

struct Block {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  std::size_t used = 0;
};

Block make_block(std::size_t capacity) { return {std::make_unique<char[]>(capacity), capacity, 0}; }

// The playing stopped: the decoding ends where it stands.
struct Stopped {};

// The blocks between the two threads.
class Handover {
 public:
  // The decoding thread: a full block passed on, and one to fill next.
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
  // The decoding ended, with `failure` if it failed; `last` holds the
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
  // The sink failed: nothing more is played.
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

// The decoder's calls, recorded as they come. Where the next event goes is
// kept as a pointer of its own: the one thing written at every event.
class Recorder final : public DecodedSink {
 public:
  explicit Recorder(Handover& handover) : handover_(handover) {}

  void text(std::string_view ascii) override { bytes(Event::text, ascii); }
  void marked_text(std::string_view ascii) override { bytes(Event::marked_text, ascii); }
  void wide(std::string_view utf8, std::size_t count) override {
    char* p = bytes(Event::wide, utf8);
    const auto n = static_cast<std::uint32_t>(count);
    std::memcpy(p, &n, 4);
    at_ = p + 4;
  }
  void code(std::uint8_t byte) override {
    char* p = room(2);
    p[0] = static_cast<char>(Event::code);
    p[1] = static_cast<char>(byte);
    at_ = p + 2;
  }
  void cr_lf(std::uint8_t cr, std::uint8_t lf) override {
    char* p = room(3);
    p[0] = static_cast<char>(Event::cr_lf);
    p[1] = static_cast<char>(cr);
    p[2] = static_cast<char>(lf);
    at_ = p + 3;
  }
  void soft_space() override {
    char* p = room(1);
    p[0] = static_cast<char>(Event::soft_space);
    at_ = p + 1;
  }
  void note_begin(NoteKind kind, unsigned number) override {
    char* p = room(6);
    p[0] = static_cast<char>(Event::note_begin);
    p[1] = static_cast<char>(kind);
    const auto n = static_cast<std::uint32_t>(number);
    std::memcpy(p + 2, &n, 4);
    at_ = p + 6;
  }
  void note_end() override {
    char* p = room(1);
    p[0] = static_cast<char>(Event::note_end);
    at_ = p + 1;
  }
  void sequence(std::uint8_t type) override {
    char* p = room(2);
    p[0] = static_cast<char>(Event::sequence);
    p[1] = static_cast<char>(type);
    at_ = p + 2;
  }

  // A run of document text, cleared by the decoder straight into the
  // block: room for the longest, then what it took.
  char* run_room() { return room(5 + decoding::RunChunk) + 5; }
  void run_placed(std::size_t size, bool marked) {
    char* p = at_;
    p[0] = static_cast<char>(marked ? Event::marked_text : Event::text);
    const auto n = static_cast<std::uint32_t>(size);
    std::memcpy(p + 1, &n, 4);
    at_ = p + 5 + size;
  }

  void end(std::exception_ptr failure) {
    settle();
    handover_.end(std::move(block_), std::move(failure));
  }

 private:
  // Room for n bytes of events, with 4 more after them for a count.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - at_) < n + 4) [[unlikely]] return next_block(n + 4);
    return at_;
  }
  char* next_block(std::size_t n) {
    settle();
    if (block_.used != 0) block_ = handover_.pass(std::move(block_));
    if (block_.capacity < n) block_ = make_block(std::max(BlockBytes, n));
    at_ = block_.data.get();
    limit_ = at_ + block_.capacity;
    return at_;
  }
  void settle() {
    if (block_.data) block_.used = static_cast<std::size_t>(at_ - block_.data.get());
  }
  // The event, the length of `s` and its bytes; returns where what
  // follows them goes.
  char* bytes(Event event, std::string_view s) {
    char* p = room(5 + s.size());
    p[0] = static_cast<char>(event);
    const auto n = static_cast<std::uint32_t>(s.size());
    std::memcpy(p + 1, &n, 4);
    if (!s.empty()) std::memcpy(p + 5, s.data(), s.size());
    at_ = p + 5 + s.size();
    return at_;
  }

  Handover& handover_;
  Block block_;
  char* at_ = nullptr;
  char* limit_ = nullptr;
};

}  // namespace

std::optional<DecodeStats> decode_behind(ByteSource& source, const DecodeOptions& options,
                                         ProblemSink problems, const EventPlayer& play) {
  Handover handover;
  DecodeStats stats;
  std::thread decoding;
  try {
    decoding = std::thread([&] {
      Recorder recorder(handover);
      try {
        Decoder decoder(options, recorder, std::move(problems));
        decoder.run_as<Recorder>(source);
        stats = decoder.stats();
        recorder.end(nullptr);
      } catch (const Stopped&) {
        // The caller's thread raises the sink's failure.
      } catch (...) {
        recorder.end(std::current_exception());
      }
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  Block block;
  try {
    while (handover.next(block)) play({block.data.get(), block.used});
  } catch (...) {
    handover.stop();
    decoding.join();
    throw;
  }
  decoding.join();
  if (const std::exception_ptr failure = handover.failure()) std::rethrow_exception(failure);
  return stats;
}

}  // namespace kestra
