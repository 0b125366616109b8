#include "batch/cp437_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kestra {

Cp437Reading::Cp437Reading(std::unique_ptr<HostFile> source, Utf8Problem& problem, bool triples,
                           bool ahead)
    : source_(std::move(source)),
      problem_(problem),
      decoder_(triples),
      block_(std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize)) {
  status_error_ = source_->status(status_);
  // Both blocks made here: read() may run on a thread where a failure to
  // make one could not be caught.
  if (ahead) {
    next_ = std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize);
    ahead_.emplace();
  }
}

Cp437Reading::~Cp437Reading() { (void)finish_ahead(); }

int Cp437Reading::status(FileStatus& out) {
  out = status_;
  return status_error_;
}

int Cp437Reading::close() {
  (void)finish_ahead();
  ended_ = true;
  return source_->close();
}

IoResult Cp437Reading::finish_ahead() {
  if (!reading_) return {};
  reading_ = false;
  std::size_t found;
  return ahead_->finish(found);
}

void Cp437Reading::next_block() {
  if (last_) {
    // The source is done with: what the decoding makes of its end.
    ended_ = true;
    if (error_ != 0) {
      end_error_ = error_;
    } else if (!decoder_.finish()) {
      end_error_ = EILSEQ;
      problem_ = decoder_.problem();
    } else {
      tail_size_ = decoder_.end_of_text(tail_);
      tail_taken_ = 0;
    }
    return;
  }
  IoResult r;
  if (reading_) {
    r = finish_ahead();
    std::swap(block_, next_);
  } else {
    r = source_->read({block_.get(), BlockSize});
  }
  size_ = r.bytes;
  taken_ = 0;
  error_ = r.error;
  last_ = r.error != 0 || r.bytes < BlockSize;
  // The first block is read here: a file that it holds whole needs no
  // thread.
  if (!last_ && ahead_) {
    ahead_->start(*source_, {next_.get(), BlockSize});
    reading_ = true;
  }
}

IoResult Cp437Reading::read(std::span<std::uint8_t> into) {
  std::size_t done = 0;
  for (;;) {
    if (tail_taken_ < tail_size_) {
      const std::size_t n = std::min(tail_size_ - tail_taken_, into.size() - done);
      std::memcpy(into.data() + done, tail_ + tail_taken_, n);
      tail_taken_ += n;
      done += n;
    }
    if (done == into.size()) return {done, 0};
    if (ended_) return {done, end_error_};
    if (taken_ == size_) {
      next_block();
      continue;
    }
    // As many of the source's bytes as surely fit in the room left are
    // decoded straight into it; near its end, a few into the tail.
    const std::size_t fit = decoder_.fitting(into.size() - done);
    const std::span<const std::uint8_t> bytes{block_.get() + taken_, size_ - taken_};
    if (fit >= TailBytes) {
      const std::size_t k = std::min(bytes.size(), fit);
      done += decoder_.convert(bytes.first(k), into.data() + done);
      taken_ += k;
    } else {
      const std::size_t k = std::min(bytes.size(), TailBytes);
      tail_size_ = decoder_.convert(bytes.first(k), tail_);
      tail_taken_ = 0;
      taken_ += k;
    }
    if (decoder_.stopped()) {
      ended_ = true;
      end_error_ = EILSEQ;
      problem_ = decoder_.problem();
    }
  }
}

}  // namespace kestra
