#include "platform/channels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <exception>

#include "platform/channel_places.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {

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

// The bytes at which read_line must stop and look: CR, LF and 0x00.
constexpr std::array<bool, 256> line_specials = [] {
  std::array<bool, 256> t{};
  t[Cr] = t[Lf] = t[0x00] = true;
  return t;
}();

// The first CR, LF or 0x00 in [p, limit), or limit; eight bytes at a time.
const std::uint8_t* find_line_special(const std::uint8_t* p, const std::uint8_t* limit) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    // Flags the zero bytes of x; a false flag can only stand above a true
    // one, so the lowest flag is always right.
    const auto zeros = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    while (limit - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      const std::uint64_t found = zeros(v) | zeros(v ^ (ones * Cr)) | zeros(v ^ (ones * Lf));
      if (found != 0) return p + (std::countr_zero(found) >> 3);
      p += 8;
    }
  }
  while (p != limit && !line_specials[*p]) ++p;
  return p;
}

}  // namespace

// InputStream ------------------------------------------------------------------

InputStream::InputStream(std::unique_ptr<HostFile> file, std::size_t block_size)
    : file_(std::move(file)), block_size_(whole_records(block_size)) {
  if (file_->status(identity_) != 0) identity_ = FileStatus{};
  // A small file needs no more than itself and one record more.
  if (identity_.kind == FileKind::regular)
    block_size_ = static_cast<std::size_t>(
        std::min<std::uint64_t>(block_size_, round_up_to_record(identity_.size + 1)));
  buffer_.reset(new (BlockAlignment) std::uint8_t[block_size_]);
  next_ = stop_ = buffer_.get();
  if (!fetch()) ended_ = true;
}

InputStream::~InputStream() = default;

void InputStream::close() {
  if (file_) file_->close();
  file_.reset();
  ended_ = true;
  next_ = stop_;
  marker_at_stop_ = false;
}

bool InputStream::fetch() {
  if (file_end_ || !file_) return false;
  if (pending_error_ != 0) fail(read_failure_code(pending_error_), place::read_record);
  block_start_ += block_bytes_;
  block_bytes_ = 0;
  std::uint8_t* const buffer = buffer_.get();
  next_ = stop_ = buffer;
  marker_at_stop_ = false;
  const IoResult r = file_->read({buffer, block_size_});
  std::size_t n = r.bytes;
  if (r.error != 0) {
    // The records read whole before the failure are delivered; the failure
    // comes with the next fetch, as it would have one record at a time, and
    // stays: the file's position is no longer at a record boundary.
    n -= n % RecordSize;
    pending_error_ = r.error;
    if (n == 0) fail(read_failure_code(r.error), place::read_record);
  } else if (n < block_size_) {
    file_end_ = true;
    const std::size_t padded = static_cast<std::size_t>(round_up_to_record(n));
    std::memset(buffer + n, 0x00, padded - n);
    n = padded;
    if (n == 0) return false;
  }
  block_bytes_ = n;
  const void* marker = std::memchr(buffer, EndMarker, n);
  marker_at_stop_ = marker != nullptr;
  stop_ = marker_at_stop_ ? static_cast<const std::uint8_t*>(marker) : buffer + n;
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

std::string InputStream::read_line() {
  std::string line;
  read_line(line);
  return line;
}

void InputStream::read_line(std::string& line) {
  if (at_end()) fail(error::input_past_end, place::read_past_end);
  line.clear();
  // Takes the end marker, if the data end at one: the end is final either way.
  const auto take_end = [this] {
    if (marker_at_stop_ && !marker_taken_) marker_taken_ = true;
    ended_ = true;
  };
  for (;;) {
    if (next_ == stop_ && at_end_slow()) {
      take_end();
      return;
    }
    // Copy the run of plain bytes up to the next CR, LF or 0x00.
    const std::uint8_t* const limit =
        next_ + std::min<std::size_t>(static_cast<std::size_t>(stop_ - next_), LineLimit - line.size());
    const std::uint8_t* const p = find_line_special(next_, limit);
    line.append(reinterpret_cast<const char*>(next_), static_cast<std::size_t>(p - next_));
    next_ = p;
    if (line.size() == LineLimit) return;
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
      return;
    }
    // An LF is stored, and a CR straight after it does not end the line.
    line.push_back(static_cast<char>(Lf));
    if (line.size() == LineLimit) return;
    if (next_ == stop_ && at_end_slow()) continue;
    if (*next_ == Cr) {
      line.push_back(static_cast<char>(Cr));
      ++next_;
      if (line.size() == LineLimit) return;
    }
  }
}

// OutputStream -----------------------------------------------------------------

OutputStream::OutputStream(std::unique_ptr<HostFile> file, std::size_t block_size,
                           OutputForm form)
    : file_(std::move(file)), block_size_(whole_records(block_size)), form_(form) {
  if (file_->status(identity_) != 0) identity_ = FileStatus{};
  // The first record's unwritten places read as 0x00.
  buffer_ = std::make_unique<char8_t[]>(block_size_);
  block_ = put_ = buffer_.get();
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
  buffer_.reset();
  block_ = put_ = end_ = closed_;
}

void OutputStream::write_slow(std::string_view text) {
  if (!file_) fail(error::bad_file_number, place::write_closed);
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

void OutputStream::flush_block() {
  const IoResult r = file_->write({reinterpret_cast<const std::uint8_t*>(block_), block_size_});
  if (r.error != 0 || r.bytes != block_size_)
    abandon(r.error != 0 ? r.error : ENOSPC, r.bytes, place::write_record);
  on_disk_ += block_size_;
  block_start_ += block_size_;
  if (block_size_ > RecordSize) std::memcpy(block_, block_ + block_size_ - RecordSize, RecordSize);
  put_ = block_;
}

void OutputStream::abandon(int error, std::size_t reached, int place) {
  const std::uint64_t written = on_disk_ + reached;
  const std::uint64_t whole = written / RecordSize * RecordSize;
  // Only whole records stay; a failure to cut the rest off changes nothing
  // about the failure that is reported.
  if (whole != written) file_->truncate(whole);
  file_->close();
  release();
  fail(write_failure_code(error), place);
}

bool OutputStream::at_line_start() const {
  if (bytes_written() == 0) return true;
  // Once a block has gone out, its last record stands at the front.
  const char8_t* const last = put_ != block_ ? put_ - 1 : block_ + RecordSize - 1;
  return *last == u8'\n';
}

void OutputStream::close() {
  if (!file_) return;
  if (form_ == OutputForm::text) {
    const std::size_t used = static_cast<std::size_t>(put_ - block_);
    const IoResult r = file_->write({reinterpret_cast<const std::uint8_t*>(block_), used});
    if (r.error != 0 || r.bytes != used)
      abandon(r.error != 0 ? r.error : ENOSPC, r.bytes, place::write_last_record);
    on_disk_ += used;
    const int e = file_->close();
    release();
    if (e != 0) fail(write_failure_code(e), place::close_file);
    return;
  }
  if (put_ == end_) flush_block();
  *put_++ = static_cast<char8_t>(EndMarker);
  const std::size_t used = static_cast<std::size_t>(put_ - block_);
  const std::size_t record_start = (used - 1) / RecordSize * RecordSize;
  const std::size_t record_end = record_start + RecordSize;
  // The rest of the last record shows the record before it; in the
  // buffer's first record that is already in place.
  if (record_start >= RecordSize) std::memcpy(put_, put_ - RecordSize, record_end - used);
  --put_;  // the end marker is not counted as written
  const IoResult r = file_->write({reinterpret_cast<const std::uint8_t*>(block_), record_end});
  if (r.error != 0 || r.bytes != record_end)
    abandon(r.error != 0 ? r.error : ENOSPC, r.bytes, place::write_last_record);
  on_disk_ += record_end;
  const int e = file_->close();
  release();
  if (e != 0) fail(write_failure_code(e), place::close_file);
}

// Channels -----------------------------------------------------------------------

Channels::Channels(HostFs& fs, const Drives& drives, std::size_t block_size)
    : fs_(fs), drives_(drives), block_size_(block_size) {}

Channels::~Channels() {
  for (int ch = 1; ch <= ChannelCount; ++ch) {
    try {
      close_channel(ch);
    } catch (...) {
    }
  }
}

Channels::Slot& Channels::slot(int channel) {
  if (channel < 1 || channel > ChannelCount) fail(error::bad_file_number, place::channel_number);
  Slot& s = slots_[static_cast<std::size_t>(channel - 1)];
  // An output that a failed write closed is no longer open.
  if (s.output && !s.output->is_open()) s.output.reset();
  return s;
}

bool Channels::is_open(int channel) const {
  if (channel < 1 || channel > ChannelCount) return false;
  const Slot& s = slots_[static_cast<std::size_t>(channel - 1)];
  return s.input != nullptr || (s.output != nullptr && s.output->is_open());
}

void Channels::open_input(int channel, std::string_view file_name) {
  Slot& s = slot(channel);
  const FileSpec filespec = parse_filespec(fs_, drives_, file_name);
  if (s.input || s.output) fail(error::file_already_open, place::channel_open);

  const std::optional<std::string> path = find_file(fs_, filespec);
  if (!path) fail(error::file_not_found, place::input_not_found);
  FileStatus named;
  if (const int e = fs_.status(*path, true, named); e != 0) fail(open_input_failure_code(e), place::input_status);
  // Only ordinary files: a directory, a device or a FIFO is not opened at all.
  if (named.kind != FileKind::regular) fail(error::file_not_found, place::input_not_ordinary);

  std::unique_ptr<HostFile> file;
  if (const int e = fs_.open_read(*path, file); e != 0) fail(open_input_failure_code(e), place::input_open);
  FileStatus opened;
  if (const int e = file->status(opened); e != 0) fail(read_failure_code(e), place::input_status);
  // The name may have been given to something else in between.
  if (opened.kind != FileKind::regular || !opened.same_file(named))
    fail(error::file_not_found, place::input_not_ordinary);
  s.input = std::make_unique<InputStream>(std::move(file), block_size_);
}

void Channels::open_output(int channel, std::string_view file_name) {
  Slot& s = slot(channel);
  const FileSpec filespec = parse_filespec(fs_, drives_, file_name);
  if (s.input || s.output) fail(error::file_already_open, place::channel_open);
  if (filespec.name.empty()) fail(error::too_many_files, place::output_no_name);

  const std::string path = find_file(fs_, filespec).value_or(filespec.path());
  FileStatus named;
  if (const int e = fs_.status(path, false, named); e == 0) {
    FileStatus target = named;
    // A link is judged by what it leads to; one that leads nowhere is
    // refused rather than replaced.
    if (named.kind == FileKind::symlink && fs_.status(path, true, target) != 0)
      fail(error::too_many_files, place::output_not_ordinary);
    if (target.kind != FileKind::regular) fail(error::too_many_files, place::output_not_ordinary);
    for (int other = 1; other <= ChannelCount; ++other) {
      if (other == channel || !is_open(other)) continue;
      const Slot& o = slots_[static_cast<std::size_t>(other - 1)];
      const FileStatus& id = o.input ? o.input->identity() : o.output->identity();
      if (id.same_file(target)) fail(error::file_already_open, place::output_same_file);
    }
    // Deleting removes the name (a link, not what it leads to).
    if (const int u = fs_.unlink(path); u != 0 && u != ENOENT)
      fail(open_output_failure_code(u), place::output_unlink);
  } else if (e != ENOENT) {
    fail(open_output_failure_code(e), place::output_name_status);
  }

  std::unique_ptr<HostFile> file;
  if (const int e = fs_.create(path, file); e != 0) fail(open_output_failure_code(e), place::output_create);
  s.output = std::make_unique<OutputStream>(std::move(file), block_size_);
}

void Channels::close_channel(int channel) {
  Slot& s = slot(channel);
  if (s.input) {
    std::unique_ptr<InputStream> in = std::move(s.input);
    in->close();
  }
  if (s.output) {
    std::unique_ptr<OutputStream> out = std::move(s.output);
    out->close();
  }
}

void Channels::close_all() {
  std::exception_ptr first;
  for (int ch = 1; ch <= ChannelCount; ++ch) {
    try {
      close_channel(ch);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

InputStream& Channels::input(int channel) {
  Slot& s = slot(channel);
  if (s.output) fail(error::input_past_end, place::read_on_output);
  if (!s.input) fail(error::bad_file_number, place::channel_not_open);
  return *s.input;
}

OutputStream& Channels::output(int channel) {
  Slot& s = slot(channel);
  if (s.input) fail(error::bad_file_mode, place::write_on_input);
  if (!s.output) fail(error::bad_file_number, place::channel_not_open);
  return *s.output;
}

bool Channels::at_end(int channel) {
  Slot& s = slot(channel);
  if (s.output) fail(error::bad_file_mode, place::at_end_on_output);
  if (!s.input) fail(error::bad_file_number, place::channel_not_open);
  return s.input->at_end();
}

std::string Channels::read_line(int channel) { return input(channel).read_line(); }

std::string Channels::read_char(int channel) {
  return std::string(1, static_cast<char>(input(channel).read_char()));
}

void Channels::write_text(int channel, std::string_view text) { output(channel).write_text(text); }

void Channels::write_line(int channel, std::string_view text) { output(channel).write_line(text); }

}  // namespace kestra
