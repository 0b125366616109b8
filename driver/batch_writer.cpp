/*
 * Passes blocks through a ring of three buffers to one worker thread, or writes them in place when
 * no thread could start. Callers fill the slot behind the queued ones and run() empties the
 * oldest, with one mutex and one condition variable guarding the ring and the first error.
 * Truncate and close drain the ring before they touch the file.
 */
#include "driver/batch_writer.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kestra {

BackgroundWriter::BackgroundWriter(std::unique_ptr<HostFile> file) : file_(std::move(file)) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to spare: every write is made in place.
  }
}

BackgroundWriter::~BackgroundWriter() {
  {
    std::unique_lock lock(mutex_);
    drain(lock);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

IoResult BackgroundWriter::read(std::span<std::uint8_t>) { return {0, EBADF}; }

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    // The stop flag is looked at only through an empty queue, so blocks still waiting are written
    // first.
    if (queued_ == 0) return;
    std::vector<std::uint8_t>& block = buffers_[first_];
    writing_ = true;
    // Callers can fill other slots during the write; this one still counts in queued_, so it is
    // not reused.
    lock.unlock();
    const IoResult r = file_->write(block);
    lock.lock();
    writing_ = false;
    if (error_ == 0 && (r.error != 0 || r.bytes != block.size()))
      error_ = r.error != 0 ? r.error : ENOSPC;
    first_ = (first_ + 1) % Slots;
    --queued_;
    // After a failure the rest is not written, and a caller's drain ends.
    if (error_ != 0) queued_ = 0;
    changed_.notify_all();
  }
}

IoResult BackgroundWriter::write(std::span<const std::uint8_t> bytes) {
  if (!thread_.joinable()) return file_->write(bytes);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_ < Slots || error_ != 0; });
  if (error_ != 0) return {0, error_};
  // With first_ 2 and queued_ 2, the free slot is (2 + 2) % 3 = 1.
  std::vector<std::uint8_t>& block = buffers_[(first_ + queued_) % Slots];
  block.assign(bytes.begin(), bytes.end());
  ++queued_;
  changed_.notify_all();
  return {bytes.size(), 0};
}

int BackgroundWriter::drain(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return (queued_ == 0 && !writing_) || !thread_.joinable(); });
  return error_;
}

int BackgroundWriter::truncate(std::uint64_t length) {
  std::unique_lock lock(mutex_);
  drain(lock);
  return file_->truncate(length);
}

int BackgroundWriter::close() {
  std::unique_lock lock(mutex_);
  const int e = drain(lock);
  const int closed = file_->close();
  return e != 0 ? e : closed;
}

}  // namespace kestra
