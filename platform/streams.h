#pragma once
// The data of one open file as a converter reads or writes it, in the
// 128-byte record form of the old disks: an input reads as if filled with
// 0x00 to a whole record and ends at its first 0x1A; an output ends with
// 0x1A and is a whole number of records. The host file is read and written
// in large blocks; nothing a reader of the stream or of the file can
// observe depends on that. The converters see only these streams (and the
// mark sink), never names, drives or the file system.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <bit>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_scan.h"
#include "platform/host_file.h"
#include "platform/read_ahead.h"
#include "platform/write_watch.h"

namespace kestra {

inline constexpr std::size_t RecordSize = 128;
inline constexpr std::size_t LineLimit = 255;
// How much of the host file is read or written at once; a whole number of
// records.
inline constexpr std::size_t DefaultBlockSize = 256 * 1024;

// An input block starts on a cache line. Memory fresh from the system
// starts 16 bytes past a page boundary, and there the system's copy of a
// file's pages into the block ran four times slower on the machines we
// measured (the copy's loads and stores alias).
inline constexpr std::size_t BlockAlignment = 64;
// The block is taken with a plain new and aligned by hand, the start of
// what new gave kept just before it: glibc hands a block made by an
// aligned new to no later request of the same size, so a run of many files
// grew its heap by a few blocks a file, to twice its size.
std::uint8_t* new_aligned_block(std::size_t size);
struct AlignedBlockDelete {
  void operator()(std::uint8_t* p) const noexcept {
    void* start;
    std::memcpy(&start, p - sizeof start, sizeof start);
    ::operator delete(start);
  }
};

// A line that read_line shows may be read this far before its first byte
// and past its last (what stands there is no part of it), so that it can
// be handled in whole vector pieces.
inline constexpr std::size_t LineSlack = 128;

// Where a line read by read_line ends.
enum class LineEnd {
  // The channel's own rule: CR (with an LF straight after it) ends a line;
  // an LF is stored, and so is a CR straight after an LF.
  cr,
  // For text written on Unix: a lone LF ends a line too, as CR and CR LF do.
  cr_or_lf,
};

// The first block a read ahead reads. second_block: while the first is
// converted. third_block: once the second is asked for and read, for an
// input opened well before its conversion begins (a question waits in
// between), whose second block must show the file as it is by then.
enum class ReadAheadFrom { second_block, third_block };

// One input file's data.
class InputStream {
 public:
  // Fetches the first block; a failure to read it is raised here. With
  // `ahead`, each whole block's follower is read while it is converted,
  // from the block that `from` says on.
  explicit InputStream(std::unique_ptr<HostFile> file,
                       std::size_t block_size = DefaultBlockSize, ReadAhead* ahead = nullptr,
                       ReadAheadFrom from = ReadAheadFrom::second_block);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  bool at_end() { return next_ != stop_ ? false : at_end_slow(); }
  // The next line, 0 to LineLimit bytes, without its line end; 0x00 bytes
  // are dropped. Fails with 62 at the end. The view holds until the next
  // read or close: it shows the bytes in the block in hand where the line
  // lies there whole, else a copy in the stream's own line buffer; either
  // way LineSlack bytes around it may be read.
  [[gnu::always_inline]] std::string_view read_line(LineEnd ends = LineEnd::cr) {
    if (next_ != stop_) {
      // The block's CR, LF and 0x00 bytes are marked, and so is stop_: the
      // line's end is found without a look at its bytes. Offsets from data_.
      const std::size_t start = static_cast<std::size_t>(next_ - data_);
      const std::size_t stop = static_cast<std::size_t>(stop_ - data_);
      const std::size_t full = start + LineLimit;
      std::size_t at = start;
      for (;;) {
        at = line_marks_.next(at);
        if (at >= full) return take_line(start, full);
        if (at == stop) break;
        const std::uint8_t byte = data_[at];
        if (byte == 0x0D) {
          // Whether an LF goes with the CR must be in hand.
          if (at + 1 == stop) break;
          next_ = data_ + at + (data_[at + 1] == 0x0A ? 2 : 1);
          return as_line(start, at);
        }
        if (byte != 0x0A) break;  // a 0x00, dropped: the line is collected
        if (ends == LineEnd::cr_or_lf) {
          next_ = data_ + at + 1;
          return as_line(start, at);
        }
        // The LF is stored, and a CR straight after it too.
        if (++at == full) return take_line(start, full);
        if (at == stop) break;
        if (data_[at] == 0x0D && ++at == full) return take_line(start, full);
      }
    }
    return read_line_slow(ends);
  }
  // The next byte; 0x1A once the data are at their end.
  std::uint8_t read_char() { return next_ != stop_ ? *next_++ : read_char_slow(); }

  // Fast path for converters: the bytes that can be taken now, in order,
  // before the end marker and before the end of the block in hand. Empty
  // exactly when at_end() is true. Nothing is consumed.
  std::span<const std::uint8_t> available() {
    if (next_ == stop_ && at_end_slow()) return {};
    return {next_, stop_};
  }
  // Takes n bytes of what available() showed.
  void consume(std::size_t n) { next_ += n; }

  // Bytes consumed so far (for progress displays).
  std::uint64_t position() const {
    return block_start_ + static_cast<std::uint64_t>(next_ - data_) + (marker_taken_ ? 1 : 0);
  }

  // The host file's identity, for the same-file guard.
  const FileStatus& identity() const { return identity_; }
  void close();

 private:
  bool at_end_slow();
  std::uint8_t read_char_slow();
  // The bytes of the block in hand from offset `from` to `to`.
  std::string_view as_line(std::size_t from, std::size_t to) const {
    return {reinterpret_cast<const char*>(data_ + from), to - from};
  }
  std::string_view take_line(std::size_t from, std::size_t to) {
    next_ = data_ + to;
    return as_line(from, to);
  }
  // read_line where the line is not in the block in hand whole and as it
  // is, or the data are at their end.
  std::string_view read_line_slow(LineEnd ends);
  // read_line for a line that the block in hand does not show whole and
  // as it is: collected into the line buffer.
  std::string_view collect_line(LineEnd ends);
  // The data are at their end: the end marker, if they end at one, is
  // taken, and the end is final.
  void take_end();
  // Reads the next block; false when the file has no more records.
  bool fetch();

  // Hot state: next_ runs up to stop_, which is the first 0x1A of the block
  // in hand (marker_at_stop_) or the end of its data.
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* stop_ = nullptr;
  bool marker_at_stop_ = false;
  bool marker_taken_ = false;
  bool ended_ = false;

  // The block in hand starts at data_, LineSlack bytes into the buffer.
  std::uint8_t* data_ = nullptr;
  // The CR, LF and 0x00 bytes of the block in hand up to stop_, for
  // read_line.
  BlockMarks line_marks_{&mark_line_bytes};

  // Waits for a read ahead, if one is under way.
  void stop_reading_ahead();

  std::unique_ptr<HostFile> file_;
  std::unique_ptr<std::uint8_t[], AlignedBlockDelete> buffer_;
  // The next block, read into a buffer of the same form while this one is
  // converted, and the two swapped at the fetch.
  ReadAhead* ahead_ = nullptr;
  std::unique_ptr<std::uint8_t[], AlignedBlockDelete> spare_;
  bool reading_ahead_ = false;
  // The block fetched first is read ahead of nothing: its follower waits
  // to be asked for.
  bool ahead_after_first_ = false;
  std::size_t block_size_ = 0;
  std::size_t block_bytes_ = 0;
  std::uint64_t block_start_ = 0;
  bool file_end_ = false;
  int pending_error_ = 0;
  FileStatus identity_;
  // A line that read_line had to collect, with LineSlack bytes around it.
  std::uint8_t line_buffer_[LineSlack + LineLimit + LineSlack] = {};
};

// How an output's data are laid out. records: the channel's own form, CR LF
// line ends, and at the close 0x1A and the last record whole. text: for
// today's tools, LF line ends and nothing added at the close.
enum class OutputForm { records, text };

// One output file's data.
class OutputStream {
 public:
  explicit OutputStream(std::unique_ptr<HostFile> file,
                        std::size_t block_size = DefaultBlockSize,
                        OutputForm form = OutputForm::records);
  // Closes an output that is still open as close() does, and ignores a
  // failure.
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void write_text(std::string_view text) {
    char8_t* const p = put_;
    const std::size_t n = text.size();
    if (n <= static_cast<std::size_t>(end_ - p)) {
      const char* const d = text.data();
      // Short pieces (line ends, codes) by fixed-size moves that need no
      // call; an empty view, whose pointer may be null, moves nothing.
      if (n > 16) {
        std::memcpy(p, d, n);
      } else if (n >= 8) {
        std::memcpy(p, d, 8);
        std::memcpy(p + n - 8, d + n - 8, 8);
      } else if (n >= 4) {
        std::memcpy(p, d, 4);
        std::memcpy(p + n - 4, d + n - 4, 4);
      } else if (n > 0) {
        p[0] = static_cast<char8_t>(d[0]);
        p[n / 2] = static_cast<char8_t>(d[n / 2]);
        p[n - 1] = static_cast<char8_t>(d[n - 1]);
      }
      put_ = p + n;
    } else {
      write_slow(text);
    }
  }
  void write_line(std::string_view text) {
    write_text(text);
    if (form_ == OutputForm::records) write_text("\r\n");
    else write_byte('\n');
  }
  void write_byte(std::uint8_t byte) {
    if (put_ != end_) *put_++ = static_cast<char8_t>(byte);
    else write_byte_slow(byte);
  }

  // For converters that write in place: up to WindowSize bytes may be
  // stored from window() on (and up to 128 more, which commit never hands
  // over); commit(to) then hands over the bytes up to `to`, exactly as the
  // same bytes given to write_text would be.
  static constexpr std::size_t WindowSize = 1024;
  std::uint8_t* window() { return reinterpret_cast<std::uint8_t*>(put_); }
  void commit(std::uint8_t* to) {
    put_ = reinterpret_cast<char8_t*>(to);
    if (put_ > end_) spill();
  }
  // In the text form: hands what is in hand to the file now, as a full
  // block would be, and goes on; for a writer whose output is taken piece
  // by piece. Nothing in the records form, whose blocks stay whole.
  void hand_over();
  // Appends 0x1A, writes the last record whole and closes the file (in
  // the text form: writes what is in hand and closes). A failure is raised
  // once; the stream is closed either way.
  void close();
  OutputForm form() const { return form_; }
  // From now on `watch` (which must outlive the stream's writes; none: no
  // one) is told of each block handed over and of when it is known
  // written. A file written behind is then settled before each write, so
  // that a block that failed is told apart from the one now written, and
  // is reported at the write after it as a write in place would report
  // it: the last write's place where it was the block just before that.
  void watch_writes(WriteWatch* watch) { watch_ = watch; }
  // Sets room aside on the disk for about `size` bytes, before the first
  // write (see HostFile::reserve): only a hint.
  void reserve(std::uint64_t size) {
    if (file_ && bytes_written() == 0) (void)file_->reserve(size);
  }
  // Waits for the blocks handed over, where the file is written behind; a
  // failure among them is raised as the write that failed would have
  // raised it in place, at a whole block. For a failure of another kind
  // met meanwhile: the write, handed over first, failed first.
  void settle();
  // Nothing written yet, or the last byte written was an LF.
  bool at_line_start() const;
  bool is_open() const { return file_ != nullptr; }
  // The bytes handed over so far, the end marker not counted.
  std::uint64_t bytes_written() const {
    return block_start_ + static_cast<std::uint64_t>(put_ - block_);
  }

  const FileStatus& identity() const { return identity_; }

 private:
  void write_slow(std::string_view text);
  void write_byte_slow(std::uint8_t byte);
  // After a commit past the block: writes the full block, and the bytes
  // past it begin the next.
  void spill();
  // Writes the whole block in hand; keeps its last record, which the next
  // record's unwritten places show. The block may then be another buffer.
  void flush_block();
  // Hands the first `size` bytes of the buffer to the file; the buffer in
  // hand may be another one after it. `last`: the last write of the file,
  // made once every block before it is.
  IoResult write_buffer(std::size_t size, bool last);
  // Settles the file as `until` says, the watch told of the blocks known
  // written and of a failure; the first failure, and in `behind` how many
  // blocks handed over are not known written (see HostFile::settle).
  int settle_watched(SettleUntil until, std::size_t& behind);
  // Every block handed over settled and the watch told of each; a failure
  // among them is for the caller's own report to tell.
  void settle_watch();
  // After a failed write: keeps the whole records that reached the file,
  // closes it and raises the failure.
  [[noreturn]] void abandon(int error, std::size_t reached, int place);
  // No file any more: every write goes to the slow path and fails; the
  // buffer stays, so that a window is still there to store into.
  void release();

  // The buffer is of char8_t, which unlike the other byte types aliases
  // nothing else, so a store through put_ does not make the compiler
  // reload put_ (or a reader's pointers) after every byte.
  char8_t* put_ = nullptr;
  char8_t* end_ = nullptr;
  char8_t* block_ = nullptr;

  std::unique_ptr<HostFile> file_;
  // The buffer in hand; a file written behind takes it whole and gives
  // another back.
  OutputBlock buffer_;
  std::size_t block_size_ = 0;
  std::uint64_t block_start_ = 0;   // bytes handed over before this block
  std::uint64_t on_disk_ = 0;       // bytes written to the file
  FileStatus identity_;
  OutputForm form_ = OutputForm::records;
  WriteWatch* watch_ = nullptr;
  // Blocks the watch was told were handed over and not yet that they are
  // written.
  std::size_t unconfirmed_ = 0;
  // The last record written to the file; 0x00 before the first.
  char8_t last_record_[RecordSize] = {};
};

}  // namespace kestra
