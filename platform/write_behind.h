#pragma once
// Output written behind the conversion: a thread of its own writes each
// block into the file while the conversion goes on with the next one. One
// such thread serves one worker for all its files, one file at a time.
// A failed write shows at a later write, truncate or close (how much later
// is the pace's choice), and nothing of that file is written after it.
// What stays in the file is what writes made in place leave, as the output
// channel cuts it back after a failure: the whole records before the
// failing write.
//
// A stream's block is taken as it is, not copied: the stream's buffer goes
// into a ring of them and a written one comes back in its place. The
// thread starts only when a file needs it, at its second block: a file
// that fits in one block is written by the caller at its close, and costs
// no thread.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/host_fs.h"

namespace kestra {

// How far the writing may fall behind the conversion.
struct WriteBehindPace {
  // Blocks handed over and not yet written (1 to 3).
  std::size_t blocks_ahead;
  // Set: a write of any other size, the last of a file, waits for its own
  // result.
  std::size_t whole_block;

  // Three blocks ahead, for throughput: a failure shows up to three
  // writes later, or at the close. For the command line, whose messages
  // name no place.
  static constexpr WriteBehindPace queued() { return {3, 0}; }
  // Up to `blocks_ahead` blocks ahead, and the last write of a file
  // (shorter than `whole_block`) made before it returns. A failure shows
  // at a later write or at the last write itself, never at the close but
  // for a last block that happens to be whole; the caller settles before
  // each write (HostFile::settle) and so learns which block failed. For
  // the interactive program, whose report names the place of the failure
  // and whose screen shows the conversion's progress block by block.
  static constexpr WriteBehindPace at_the_block(std::size_t whole_block,
                                                std::size_t blocks_ahead = 3) {
    return {blocks_ahead, whole_block};
  }
};

class WriteBehind {
 public:
  // Without a thread to spare, every write is made in place.
  explicit WriteBehind(WriteBehindPace pace = WriteBehindPace::queued());
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // `file` written through this thread, until it is closed or destroyed;
  // one file at a time. A file that must never be cut (standard output)
  // keeps, after a failure, every byte that reached it.
  std::unique_ptr<HostFile> wrap(std::unique_ptr<HostFile> file, bool may_cut = true);
  // The file that wrap() was given, back once every write in hand is made,
  // for a file that is written and then read again; the first failure of
  // its writes, if any, in `error`.
  std::unique_ptr<HostFile> unwrap(std::unique_ptr<HostFile> file, int& error);

 private:
  class File;
  static constexpr std::size_t Slots = 3;

  struct Slot {
    OutputBlock block;
    std::size_t size = 0;  // the bytes of it to write
  };

  void run();
  // Hands `block` over for `file`, in exchange for a written one; the
  // first failure, if any.
  int put(HostFile& file, OutputBlock& block, std::size_t size);
  // The same for bytes that are not in a block of their own: copied.
  int put(HostFile& file, std::span<const std::uint8_t> bytes);
  // Waits for a free slot (the thread started if a block waits for it);
  // false after a failure.
  bool make_room(std::unique_lock<std::mutex>& lock);
  // The block just stored into the free slot is queued.
  int queue(std::unique_lock<std::mutex>& lock, std::size_t size);
  // Writes the oldest block queued, with the lock let go meanwhile.
  void write_oldest(std::unique_lock<std::mutex>& lock);
  // Waits until every block handed over is written (by the caller, where
  // no thread runs); the first failure.
  int drain();
  int drain(std::unique_lock<std::mutex>& lock);
  // Waits as HostFile::settle says, with a block that waits for the thread
  // written by it (started now), as the next write would have it written.
  int settle(SettleUntil until, std::size_t& behind);
  // The thread started, with the lock held, where a block waits for it
  // and a thread can be had.
  void start_if_waited_for();
  // After a drain: the bytes that reached the file.
  std::uint64_t written();

  std::mutex mutex_;
  std::condition_variable changed_;
  Slot slots_[Slots];
  HostFile* file_ = nullptr;  // the file of the blocks queued
  std::size_t first_ = 0;     // the oldest block not yet written
  std::size_t queued_ = 0;    // blocks handed over and not yet written
  bool writing_ = false;
  bool stopping_ = false;
  bool in_place_ = false;     // no thread could be had
  int error_ = 0;
  std::size_t failed_behind_ = 0;  // the block that failed and those queued after it
  std::uint64_t written_ = 0;  // bytes of the file that it holds
  const WriteBehindPace pace_;
  bool may_cut_ = true;
  std::thread thread_;
};

}  // namespace kestra
