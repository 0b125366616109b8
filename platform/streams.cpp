#include "platform/streams.h"

#include <algorithm>
#include <cerrno>

#include "platform/byte_scan.h"
#include "platform/channel_places.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {

std::uint8_t* new_aligned_block(std::size_t size) {
  void* start = ::operator new(heap_size_of_buffer(size + BlockAlignment + sizeof start));
  const auto from = reinterpret_cast<std::uintptr_t>(start) + sizeof start;
  auto* block = reinterpret_cast<std::uint8_t*>((from + BlockAlignment - 1) & ~(BlockAlignment - 1));
  std::memcpy(block - sizeof start, &start, sizeof start);
  return block;
}

namespace {

constexpr std::uint8_t Cr = 0x0D;
constexpr std::uint8_t Lf = 0x0A;
constexpr std::uint8_t EndMarker = 0x1A;

std::size_t whole_records(std::size_t block_size) {
  return std::max(RecordSize, block_size / RecordSize * RecordSize);
}

std::uint64_t round_up_to_record(std::uint64_t n) {
  return (n + RecordSize - 1) / RecordSize * RecordSize;
}

}  // namespace

// InputStream ------------------------------------------------------------------

InputStream::InputStream(std::unique_ptr<HostFile> file, std::size_t block_size, ReadAhead* ahead,
                         ReadAheadFrom from)
    : file_(std::move(file)),
      ahead_(ahead),
      ahead_after_first_(from == ReadAheadFrom::third_block),
      block_size_(whole_records(block_size)) {
  if (file_->status(identity_) != 0) identity_ = FileStatus{};
  // A small file needs no more than itself and one record more.
  if (identity_.kind == FileKind::regular)
    block_size_ = static_cast<std::size_t>(
        std::min<std::uint64_t>(block_size_, round_up_to_record(identity_.size + 1)));
  // Slack on both sides of the block, so that lines in it can be read in
  // whole vector pieces; all of it defined.
  const std::size_t size = LineSlack + block_size_ + LineSlack;
  buffer_.reset(new_aligned_block(size));
  std::memset(buffer_.get(), 0, size);
  data_ = buffer_.get() + LineSlack;
  next_ = stop_ = data_;
  if (!fetch()) ended_ = true;
}

InputStream::~InputStream() { stop_reading_ahead(); }

void InputStream::stop_reading_ahead() {
  if (!reading_ahead_) return;
  reading_ahead_ = false;
  std::size_t found;
  (void)ahead_->finish(found);
}

void InputStream::close() {
  stop_reading_ahead();
  if (file_) file_->close();
  file_.reset();
  ended_ = true;
  next_ = stop_;
  marker_at_stop_ = false;
}

bool InputStream::fetch() {
  if (file_end_ || !file_) return false;
  if (pending_error_ != 0) fail(read_failure_code(pending_error_), place::ReadRecord, pending_error_);
  block_start_ += block_bytes_;
  block_bytes_ = 0;
  IoResult r;
  // How many of the bytes read are known to hold no end marker: a read
  // ahead looked for it already.
  std::size_t no_marker_before = 0;
  if (reading_ahead_) {
    reading_ahead_ = false;
    r = ahead_->finish(no_marker_before);
    std::swap(buffer_, spare_);
    data_ = buffer_.get() + LineSlack;
  } else {
    r = file_->read({data_, block_size_});
  }
  std::uint8_t* const buffer = data_;
  next_ = stop_ = buffer;
  marker_at_stop_ = false;
  std::size_t n = r.bytes;
  if (r.error != 0) {
    // The records read whole before the failure are delivered; the failure
    // comes with the next fetch, as it would have one record at a time, and
    // stays: the file's position is no longer at a record boundary.
    n -= n % RecordSize;
    pending_error_ = r.error;
    if (n == 0) fail(read_failure_code(r.error), place::ReadRecord, r.error);
  } else if (n < block_size_) {
    file_end_ = true;
    const std::size_t padded = static_cast<std::size_t>(round_up_to_record(n));
    std::memset(buffer + n, 0x00, padded - n);
    n = padded;
    if (n == 0) return false;
  }
  block_bytes_ = n;
  // Past the bytes read the block holds only the fill, which is 0x00.
  no_marker_before = std::min(no_marker_before, n);
  const void* marker = std::memchr(buffer + no_marker_before, EndMarker, n - no_marker_before);
  marker_at_stop_ = marker != nullptr;
  stop_ = marker_at_stop_ ? static_cast<const std::uint8_t*>(marker) : buffer + n;
  line_marks_.reset(data_, static_cast<std::size_t>(stop_ - data_));
  // A whole block that does not end the data: its follower is read
  // meanwhile. Nothing past the end marker is read, as without.
  const bool first = block_start_ == 0;
  if (ahead_ != nullptr && !(first && ahead_after_first_) && r.error == 0 &&
      r.bytes == block_size_ && !marker_at_stop_) {
    const std::size_t size = LineSlack + block_size_ + LineSlack;
    if (!spare_) {
      spare_.reset(new_aligned_block(size));
      std::memset(spare_.get(), 0, size);
    }
    ahead_->start(*file_, {spare_.get() + LineSlack, block_size_}, EndMarker);
    reading_ahead_ = true;
  }
  return true;
}

bool InputStream::at_end_slow() {
  for (;;) {
    if (ended_) return true;
    if (next_ != stop_) return false;
    if (marker_at_stop_) return true;
    if (!fetch()) {
      ended_ = true;
      return true;
    }
  }
}

std::uint8_t InputStream::read_char_slow() {
  if (at_end_slow()) {
    if (marker_at_stop_ && !marker_taken_) {
      marker_taken_ = true;
      ended_ = true;
    }
    return EndMarker;
  }
  return *next_++;
}

std::string_view InputStream::read_line_slow(LineEnd ends) {
  if (at_end()) fail(error::InputPastEnd, place::ReadPastEnd);
  return collect_line(ends);
}

std::string_view InputStream::collect_line(LineEnd ends) {
  char* const line = reinterpret_cast<char*>(line_buffer_ + LineSlack);
  std::size_t size = 0;
  for (;;) {
    if (next_ == stop_ && at_end_slow()) {
      take_end();
      break;
    }
    // The run of plain bytes up to the next CR, LF or 0x00.
    const std::uint8_t* const limit =
        next_ + std::min<std::size_t>(static_cast<std::size_t>(stop_ - next_), LineLimit - size);
    const std::uint8_t* const p = find_line_byte(next_, limit);
    std::memcpy(line + size, next_, static_cast<std::size_t>(p - next_));
    size += static_cast<std::size_t>(p - next_);
    next_ = p;
    if (size == LineLimit) break;
    if (p == stop_) continue;
    const std::uint8_t byte = *next_++;
    if (byte == 0x00) continue;
    if (byte == Cr) {
      // One more byte is taken; an LF goes with the CR, anything else is
      // given back (tested as it comes: in CR 00 LF the 0x00 goes back).
      if (next_ == stop_ && at_end_slow()) {
        take_end();
      } else if (*next_ == Lf) {
        ++next_;
      }
      break;
    }
    if (ends == LineEnd::cr_or_lf) break;
    // An LF is stored, and a CR straight after it does not end the line.
    line[size++] = static_cast<char>(Lf);
    if (size == LineLimit) break;
    if (next_ == stop_ && at_end_slow()) continue;
    if (*next_ == Cr) {
      line[size++] = static_cast<char>(Cr);
      ++next_;
      if (size == LineLimit) break;
    }
  }
  return {line, size};
}

void InputStream::take_end() {
  if (marker_at_stop_) marker_taken_ = true;
  ended_ = true;
}

// OutputStream -----------------------------------------------------------------

OutputStream::OutputStream(std::unique_ptr<HostFile> file, std::size_t block_size,
                           OutputForm form)
    : file_(std::move(file)), block_size_(whole_records(block_size)), form_(form) {
  if (file_->status(identity_) != 0) identity_ = FileStatus{};
  // Room past the block for a window's bytes, and their vector pieces.
  buffer_ = new_output_block(block_size_ + WindowSize + 128);
  block_ = put_ = buffer_.bytes.get();
  end_ = put_ + block_size_;
}

OutputStream::~OutputStream() {
  if (file_) {
    try {
      close();
    } catch (...) {
    }
  }
}

void OutputStream::release() {
  block_start_ = bytes_written();
  file_.reset();
  block_ = put_ = end_ = buffer_.bytes.get();
}

void OutputStream::write_slow(std::string_view text) {
  if (!file_) fail(error::BadFileNumber, place::WriteClosed);
  while (!text.empty()) {
    if (put_ == end_) flush_block();
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(end_ - put_));
    std::memcpy(put_, text.data(), n);
    put_ += n;
    text.remove_prefix(n);
  }
}

void OutputStream::write_byte_slow(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  write_slow(std::string_view(&c, 1));
}

IoResult OutputStream::write_buffer(std::size_t size, bool last) {
  // A block handed over before that failed is reported at this write, as a
  // write in place reports the block that fails, with nothing of this one
  // written: at the last write's place where it was the block just before.
  if (watch_ != nullptr) {
    std::size_t behind = 0;
    if (const int e = settle_watched(last ? SettleUntil::all : SettleUntil::room, behind); e != 0)
      abandon(e, 0, last && behind == 1 ? place::WriteLastRecord : place::WriteRecord);
  }
  const std::size_t at = static_cast<std::size_t>(put_ - block_);
  const IoResult r = file_->write_block(buffer_, size);
  // The same count handed over, in whichever buffer is in hand now.
  block_ = buffer_.bytes.get();
  end_ = block_ + block_size_;
  put_ = block_ + at;
  if (watch_ != nullptr) {
    if (r.error == 0 && r.bytes == size) {
      ++unconfirmed_;
      watch_->handed_over();
    } else {
      // A block behind may have failed since the settle above: the watch
      // is told which blocks were written.
      settle_watch();
    }
  }
  return r;
}

int OutputStream::settle_watched(SettleUntil until, std::size_t& behind) {
  const int e = file_->settle(until, behind);
  // The blocks before those still behind, or before the one that failed,
  // are written, oldest first.
  for (; unconfirmed_ > behind; --unconfirmed_) watch_->written();
  if (e != 0) {
    unconfirmed_ = 0;
    watch_->lost();
  }
  return e;
}

void OutputStream::settle_watch() {
  std::size_t behind = 0;
  (void)settle_watched(SettleUntil::all, behind);
}

void OutputStream::settle() {
  if (!file_) return;
  std::size_t behind = 0;
  const int e = watch_ != nullptr ? settle_watched(SettleUntil::all, behind)
                                  : file_->settle(SettleUntil::all, behind);
  if (e != 0) abandon(e, 0, place::WriteRecord);
}

void OutputStream::flush_block() {
  if (!file_) fail(error::BadFileNumber, place::WriteClosed);
  // Taken before the block changes hands.
  char8_t last[RecordSize];
  std::memcpy(last, end_ - RecordSize, RecordSize);
  const IoResult r = write_buffer(block_size_, false);
  if (r.error != 0 || r.bytes != block_size_)
    abandon(r.error != 0 ? r.error : ENOSPC, r.bytes, place::WriteRecord);
  on_disk_ += block_size_;
  block_start_ += block_size_;
  std::memcpy(last_record_, last, RecordSize);
  put_ = block_;
}

void OutputStream::hand_over() {
  if (!file_ || form_ != OutputForm::text) return;
  const std::size_t used = static_cast<std::size_t>(put_ - block_);
  if (used == 0) return;
  const IoResult r = write_buffer(used, false);
  if (r.error != 0 || r.bytes != used)
    abandon(r.error != 0 ? r.error : ENOSPC, r.bytes, place::WriteRecord);
  on_disk_ += used;
  block_start_ += used;
  put_ = block_;
}

void OutputStream::spill() {
  // A window may reach past more than one small block. What lies past the
  // block begins the next, which may be another buffer.
  while (put_ > end_) {
    const std::size_t over = static_cast<std::size_t>(put_ - end_);
    char8_t carry[WindowSize];
    std::memcpy(carry, end_, over);
    flush_block();
    std::memcpy(block_, carry, over);
    put_ = block_ + over;
  }
}

void OutputStream::abandon(int error, std::size_t reached, int place) {
  const std::uint64_t written = on_disk_ + reached;
  const std::uint64_t whole = written / RecordSize * RecordSize;
  // Only whole records stay; a failure to cut the rest off changes nothing
  // about the failure that is reported.
  if (whole != written) file_->truncate(whole);
  file_->close();
  release();
  fail(write_failure_code(error), place, error);
}

bool OutputStream::at_line_start() const {
  if (bytes_written() == 0) return true;
  const char8_t* const last = put_ != block_ ? put_ - 1 : last_record_ + RecordSize - 1;
  return *last == u8'\n';
}

void OutputStream::close() {
  if (!file_) return;
  if (form_ == OutputForm::text) {
    const std::size_t used = static_cast<std::size_t>(put_ - block_);
    const IoResult r = write_buffer(used, true);
    if (r.error != 0 || r.bytes != used)
      abandon(r.error != 0 ? r.error : ENOSPC, r.bytes, place::WriteLastRecord);
    on_disk_ += used;
    if (watch_ != nullptr) settle_watch();
    const int e = file_->close();
    release();
    if (e != 0) fail(write_failure_code(e), place::CloseFile, e);
    return;
  }
  if (put_ == end_) flush_block();
  *put_++ = static_cast<char8_t>(EndMarker);
  const std::size_t used = static_cast<std::size_t>(put_ - block_);
  const std::size_t record_start = (used - 1) / RecordSize * RecordSize;
  const std::size_t record_end = record_start + RecordSize;
  // The rest of the last record shows the record before it.
  const char8_t* const before = record_start >= RecordSize ? put_ - RecordSize : last_record_ + used;
  std::memcpy(put_, before, record_end - used);
  --put_;  // the end marker is not counted as written
  const IoResult r = write_buffer(record_end, true);
  if (r.error != 0 || r.bytes != record_end)
    abandon(r.error != 0 ? r.error : ENOSPC, r.bytes, place::WriteLastRecord);
  on_disk_ += record_end;
  // A failure of what is still behind shows at the close, as before.
  if (watch_ != nullptr) settle_watch();
  const int e = file_->close();
  release();
  if (e != 0) fail(write_failure_code(e), place::CloseFile, e);
}

}  // namespace kestra
