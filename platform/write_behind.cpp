#include "platform/write_behind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/channels.h"

namespace kestra {

// The file as the conversion sees it.
class WriteBehind::File final : public HostFile {
 public:
  File(std::unique_ptr<HostFile> file, WriteBehind& writer)
      : file_(std::move(file)), writer_(writer) {}
  // Waits for the writes in hand; a failure among them is lost, as a
  // destructor's is.
  ~File() override { writer_.drain(); }

  IoResult read(std::span<std::uint8_t>) override { return {0, EBADF}; }
  IoResult write(std::span<const std::uint8_t> bytes) override {
    if (const int e = writer_.put(*file_, bytes); e != 0) return {0, e};
    return {bytes.size(), 0};
  }
  IoResult write_block(OutputBlock& block, std::size_t size) override {
    if (const int e = writer_.put(*file_, block, size); e != 0) return {0, e};
    return {size, 0};
  }
  int truncate(std::uint64_t length) override {
    writer_.drain();
    // The caller counted blocks that failed behind its back as written:
    // never lengthen the file with what never came.
    const std::uint64_t reached = writer_.written();
    if (length >= reached) return 0;
    return file_->truncate(length);
  }
  int settle(SettleUntil until, std::size_t& behind) override {
    return writer_.settle(until, behind);
  }
  // Before any write: nothing waits.
  int reserve(std::uint64_t size) override { return file_->reserve(size); }
  int status(FileStatus& out) override { return file_->status(out); }
  int sync() override {
    if (const int e = writer_.drain(); e != 0) return e;
    return file_->sync();
  }
  int take_access(const FileStatus& like) override { return file_->take_access(like); }
  // After the writes in hand, which would change the time again.
  int set_modified(const FileTime& time) override {
    if (const int e = writer_.drain(); e != 0) return e;
    return file_->set_modified(time);
  }
  int close() override {
    const int e = writer_.drain();
    const int closed = file_->close();
    return e != 0 ? e : closed;
  }
  // After a drain.
  std::unique_ptr<HostFile> release() { return std::move(file_); }

 private:
  std::unique_ptr<HostFile> file_;
  WriteBehind& writer_;
};

WriteBehind::WriteBehind(WriteBehindPace pace)
    : pace_{std::clamp<std::size_t>(pace.blocks_ahead, 1, Slots), pace.whole_block} {}

WriteBehind::~WriteBehind() {
  {
    std::unique_lock lock(mutex_);
    drain(lock);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<HostFile> WriteBehind::wrap(std::unique_ptr<HostFile> file, bool may_cut) {
  std::unique_lock lock(mutex_);
  if (in_place_) return file;
  drain(lock);
  error_ = 0;
  failed_behind_ = 0;
  written_ = 0;
  may_cut_ = may_cut;
  file_ = file.get();
  return std::make_unique<File>(std::move(file), *this);
}

std::unique_ptr<HostFile> WriteBehind::unwrap(std::unique_ptr<HostFile> file, int& error) {
  auto* const wrapped = dynamic_cast<File*>(file.get());
  if (wrapped == nullptr) {
    error = 0;
    return file;
  }
  error = drain();
  return wrapped->release();
}

void WriteBehind::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    if (queued_ == 0) return;
    write_oldest(lock);
  }
}

void WriteBehind::write_oldest(std::unique_lock<std::mutex>& lock) {
  // No one stores into a queued slot: it is read without the lock.
  const Slot& slot = slots_[first_];
  const std::span<const std::uint8_t> bytes{
      reinterpret_cast<const std::uint8_t*>(slot.block.bytes.get()), slot.size};
  HostFile* const file = file_;
  writing_ = true;
  lock.unlock();
  const IoResult r = file->write(bytes);
  lock.lock();
  writing_ = false;
  written_ += r.bytes;
  if (error_ == 0 && (r.error != 0 || r.bytes != bytes.size())) {
    error_ = r.error != 0 ? r.error : ENOSPC;
    failed_behind_ = queued_;
    // What a write in place leaves: only whole records stay. A failure
    // to cut changes nothing about the failure that is reported.
    if (may_cut_ && written_ % RecordSize != 0 &&
        file->truncate(written_ / RecordSize * RecordSize) == 0)
      written_ = written_ / RecordSize * RecordSize;
  }
  first_ = (first_ + 1) % Slots;
  --queued_;
  // After a failure the rest is not written, and a drain ends.
  if (error_ != 0) queued_ = 0;
  changed_.notify_all();
}

void WriteBehind::start_if_waited_for() {
  if (queued_ > 0 && !thread_.joinable() && !in_place_) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      in_place_ = true;
    }
  }
}

bool WriteBehind::make_room(std::unique_lock<std::mutex>& lock) {
  // A second block for the file: from now on the thread writes while the
  // conversion goes on.
  start_if_waited_for();
  if (in_place_) drain(lock);
  changed_.wait(lock, [this] { return queued_ < pace_.blocks_ahead || error_ != 0; });
  return error_ == 0;
}

int WriteBehind::queue(std::unique_lock<std::mutex>& lock, std::size_t size) {
  slots_[(first_ + queued_) % Slots].size = size;
  ++queued_;
  changed_.notify_all();
  // The last block of a file: told at its own write, as in place.
  if (in_place_ || (pace_.whole_block != 0 && size != pace_.whole_block)) return drain(lock);
  return 0;
}

int WriteBehind::put(HostFile& file, OutputBlock& block, std::size_t size) {
  std::unique_lock lock(mutex_);
  if (!make_room(lock)) return error_;
  Slot& slot = slots_[(first_ + queued_) % Slots];
  // What comes back must hold what went: the first blocks of a ring get
  // buffers of their own.
  if (slot.block.capacity < block.capacity)
    slot.block = new_output_block(block.capacity);
  std::swap(slot.block, block);
  file_ = &file;
  return queue(lock, size);
}

int WriteBehind::put(HostFile& file, std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  if (!make_room(lock)) return error_;
  Slot& slot = slots_[(first_ + queued_) % Slots];
  if (slot.block.capacity < bytes.size())
    slot.block = new_output_block(bytes.size());
  if (!bytes.empty()) std::memcpy(slot.block.bytes.get(), bytes.data(), bytes.size());
  file_ = &file;
  return queue(lock, bytes.size());
}

std::uint64_t WriteBehind::written() {
  const std::lock_guard lock(mutex_);
  return written_;
}

int WriteBehind::drain() {
  std::unique_lock lock(mutex_);
  return drain(lock);
}

int WriteBehind::settle(SettleUntil until, std::size_t& behind) {
  std::unique_lock lock(mutex_);
  // A block waits for the thread as it does at the next write: the thread
  // writes it, and goes on with the blocks after it.
  start_if_waited_for();
  if (until == SettleUntil::all || in_place_) drain(lock);
  else changed_.wait(lock, [this] { return queued_ < pace_.blocks_ahead || error_ != 0; });
  behind = error_ != 0 ? failed_behind_ : queued_;
  return error_;
}

int WriteBehind::drain(std::unique_lock<std::mutex>& lock) {
  // Without the thread, what waits is written by the caller.
  if (!thread_.joinable())
    while (queued_ > 0) write_oldest(lock);
  changed_.wait(lock, [this] { return queued_ == 0 && !writing_; });
  return error_;
}

}  // namespace kestra
