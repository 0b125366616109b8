#include "platform/read_ahead.h"

#include <system_error>

namespace kestra {

ReadAhead::~ReadAhead() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !asked_; });
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ReadAhead::start(HostFile& file, std::span<std::uint8_t> into) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() && !in_place_) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      in_place_ = true;
    }
  }
  if (in_place_) {
    lock.unlock();
    const IoResult r = file.read(into);
    lock.lock();
    result_ = r;
    done_ = true;
    return;
  }
  file_ = &file;
  into_ = into;
  asked_ = true;
  done_ = false;
  lock.unlock();
  changed_.notify_all();
}

IoResult ReadAhead::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_; });
  done_ = false;
  return result_;
}

void ReadAhead::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return asked_ || stopping_; });
    if (!asked_) return;
    HostFile* const file = file_;
    const std::span<std::uint8_t> into = into_;
    lock.unlock();
    const IoResult r = file->read(into);
    lock.lock();
    result_ = r;
    asked_ = false;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace kestra
