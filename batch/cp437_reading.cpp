#include "batch/cp437_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace kestra {

Cp437Reading::Cp437Reading(std::unique_ptr<HostFile> source, Utf8Problem& problem, bool triples,
                           bool ahead)
    : source_(std::move(source)),
      problem_(problem),
      decoder_(triples),
      block_(std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize)),
      ahead_(ahead) {
  status_error_ = source_->status(status_);
  for (Slot& slot : slots_)
    slot.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(decoder_.room(BlockSize));
}

Cp437Reading::~Cp437Reading() { stop(); }

int Cp437Reading::status(FileStatus& out) {
  out = status_;
  return status_error_;
}

int Cp437Reading::close() {
  stop();
  return source_->close();
}

void Cp437Reading::stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Cp437Reading::fill(Slot& slot) {
  slot.size = slot.taken = 0;
  slot.error = 0;
  slot.last = true;
  const IoResult r = source_->read({block_.get(), BlockSize});
  slot.size = decoder_.convert({block_.get(), r.bytes}, slot.bytes.get());
  if (decoder_.stopped()) {
    slot.error = EILSEQ;
  } else if (r.error != 0) {
    slot.error = r.error;
  } else if (r.bytes < BlockSize) {
    if (!decoder_.finish())
      slot.error = EILSEQ;
    else
      slot.size += decoder_.end_of_text(slot.bytes.get() + slot.size);
  } else {
    slot.last = false;
  }
}

void Cp437Reading::run() {
  for (;;) {
    std::size_t at = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || filled_ < Slots; });
      if (stopping_) return;
      at = (first_ + filled_) % Slots;
    }
    // The slot is the thread's until it is counted as filled.
    Slot& slot = slots_[at];
    fill(slot);
    {
      const std::lock_guard lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
    if (slot.last) return;
  }
}

IoResult Cp437Reading::read(std::span<std::uint8_t> into) {
  if (!started_) {
    // The first block here: a file that it holds whole needs no thread.
    started_ = true;
    fill(slots_[0]);
    filled_ = 1;
    if (!slots_[0].last && ahead_) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        // Decoded when wanted, below: slower, the same bytes.
      }
    }
  }
  std::size_t done = 0;
  while (done < into.size()) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable() && filled_ == 0) {
      fill(slots_[first_]);
      filled_ = 1;
    }
    changed_.wait(lock, [&] { return filled_ > 0; });
    Slot& slot = slots_[first_];
    lock.unlock();
    const std::size_t n = std::min(slot.size - slot.taken, into.size() - done);
    std::memcpy(into.data() + done, slot.bytes.get() + slot.taken, n);
    slot.taken += n;
    done += n;
    if (slot.taken < slot.size) break;
    if (slot.last) {
      if (slot.error == EILSEQ) problem_ = decoder_.problem();
      // The end, or what stopped it: the same again at every later read.
      slot.size = slot.taken = 0;
      return {done, slot.error};
    }
    lock.lock();
    first_ = (first_ + 1) % Slots;
    --filled_;
    lock.unlock();
    changed_.notify_all();
  }
  return {done, 0};
}

}  // namespace kestra
