/*
 * Passes one block read at a time to a helper thread and searches what it brought for a byte.
 * ask() posts the request under mutex_ and sets asked_; run() copies it, reads with the lock
 * released, then stores the result and sets done_, which finish() waits for. Where no thread
 * starts, ask() reads at once and leaves its result the same way.
 */
#include "platform/read_ahead.h"

#include <cstring>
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

namespace {

constexpr int NothingSought = -1;

// Where the first byte sought lies in what a read brought.
std::size_t find(std::span<const std::uint8_t> bytes, int sought) {
  if (sought == NothingSought) return bytes.size();
  // memchr needs a valid pointer even for a length of zero, which an empty span may not have.
  const void* at = bytes.empty() ? nullptr : std::memchr(bytes.data(), sought, bytes.size());
  return at == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - bytes.data());
}

}  // namespace

void ReadAhead::start(HostFile& file, std::span<std::uint8_t> into, std::uint8_t sought) {
  ask(file, into, sought);
}

void ReadAhead::start(HostFile& file, std::span<std::uint8_t> into) { ask(file, into, NothingSought); }

void ReadAhead::ask(HostFile& file, std::span<std::uint8_t> into, int sought) {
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
    const std::size_t found = find(into.first(r.bytes), sought);
    lock.lock();
    result_ = r;
    found_ = found;
    done_ = true;
    return;
  }
  file_ = &file;
  into_ = into;
  sought_ = sought;
  asked_ = true;
  done_ = false;
  lock.unlock();
  changed_.notify_all();
}

IoResult ReadAhead::finish(std::size_t& found) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_; });
  // Spends the result: a second finish() with no start() between would wait for good.
  done_ = false;
  found = found_;
  return result_;
}

void ReadAhead::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return asked_ || stopping_; });
    // A read already asked for is done before stopping_ ends the loop.
    if (!asked_) return;
    HostFile* const file = file_;
    const std::span<std::uint8_t> into = into_;
    const int sought = sought_;
    // Released so that finish() can take the lock and wait during a slow read.
    lock.unlock();
    const IoResult r = file->read(into);
    const std::size_t found = find(into.first(r.bytes), sought);
    lock.lock();
    result_ = r;
    found_ = found;
    asked_ = false;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace kestra
