#pragma once
// Sequential file channels: a file opened for input is read as lines or
// bytes, one opened for output is written as text, both in the 128-byte
// record form of the old disks (a short last record reads as if filled with
// 0x00, the data end at the first 0x1A, an output ends with 0x1A and is a
// whole number of records). The host file is read and written in large
// blocks; nothing a reader of the channel or of the file can observe
// depends on that.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/filespec.h"
#include "platform/host_fs.h"

namespace kestra {

inline constexpr std::size_t RecordSize = 128;
inline constexpr std::size_t LineLimit = 255;
inline constexpr int InputChannel = 1;
inline constexpr int OutputChannel = 2;
inline constexpr int ChannelCount = 127;
// How much of the host file is read or written at once; a whole number of
// records.
inline constexpr std::size_t DefaultBlockSize = 256 * 1024;

class InputStream;
class OutputStream;

// One input channel's data.
class InputStream {
 public:
  // Fetches the first block; a failure to read it is raised here.
  explicit InputStream(std::unique_ptr<HostFile> file,
                       std::size_t block_size = DefaultBlockSize);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  bool at_end() { return next_ != stop_ ? false : at_end_slow(); }
  // The next line, 0 to LineLimit bytes; fails with 62 at the end.
  std::string read_line();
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
    return block_start_ + static_cast<std::uint64_t>(next_ - buffer_.get()) + (marker_taken_ ? 1 : 0);
  }

  // The host file's identity, for the same-file guard.
  const FileStatus& identity() const { return identity_; }
  void close();

 private:
  bool at_end_slow();
  std::uint8_t read_char_slow();
  // Reads the next block; false when the file has no more records.
  bool fetch();

  // Hot state: next_ runs up to stop_, which is the first 0x1A of the block
  // in hand (marker_at_stop_) or the end of its data.
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* stop_ = nullptr;
  bool marker_at_stop_ = false;
  bool marker_taken_ = false;
  bool ended_ = false;

  std::unique_ptr<HostFile> file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t block_size_ = 0;
  std::size_t block_bytes_ = 0;
  std::uint64_t block_start_ = 0;
  bool file_end_ = false;
  int pending_error_ = 0;
  FileStatus identity_;
};

// One output channel's data.
class OutputStream {
 public:
  explicit OutputStream(std::unique_ptr<HostFile> file,
                        std::size_t block_size = DefaultBlockSize);
  // Closes an output that is still open as close() does, and ignores a
  // failure.
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void write_text(std::string_view text) {
    if (text.size() <= static_cast<std::size_t>(end_ - put_)) {
      if (!text.empty()) std::memcpy(put_, text.data(), text.size());
      put_ += text.size();
    } else {
      write_slow(text);
    }
  }
  void write_line(std::string_view text) {
    write_text(text);
    write_text("\r\n");
  }
  void write_byte(std::uint8_t byte) {
    if (put_ != end_) *put_++ = byte;
    else write_slow(std::string_view(reinterpret_cast<const char*>(&byte), 1));
  }
  // Appends 0x1A, writes the last record whole and closes the file. A
  // failure is raised once; the stream is closed either way.
  void close();
  bool is_open() const { return file_ != nullptr; }
  std::uint64_t bytes_written() const {
    return block_start_ + static_cast<std::uint64_t>(put_ - buffer_.get());
  }

  const FileStatus& identity() const { return identity_; }

 private:
  void write_slow(std::string_view text);
  // Writes the whole block in hand; keeps its last record at the front of
  // the buffer, where the next record's unwritten places show it.
  void flush_block();
  // After a failed write: keeps the whole records that reached the file,
  // closes it and raises the failure.
  [[noreturn]] void abandon(int error, std::size_t reached, int place);

  std::uint8_t* put_ = nullptr;
  std::uint8_t* end_ = nullptr;

  std::unique_ptr<HostFile> file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t block_size_ = 0;
  std::uint64_t block_start_ = 0;   // bytes handed over before this block
  std::uint64_t on_disk_ = 0;       // bytes written to the file
  FileStatus identity_;
};

// The numbered channels 1 to 127.
class Channels {
 public:
  // `drives` maps DOS drive letters to host directories (see filespec.h);
  // it is copied. `fs` must outlive the channels. `block_size` is how much
  // of a file is read or written at once (tests make it small).
  Channels(HostFs& fs, const Drives& drives, std::size_t block_size = DefaultBlockSize);
  // Closes every open channel; failures are ignored.
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  void open_input(int channel, std::string_view file_name);
  void open_output(int channel, std::string_view file_name);
  void close_channel(int channel);
  void close_all();
  bool at_end(int channel);
  std::string read_line(int channel);
  std::string read_char(int channel);
  void write_text(int channel, std::string_view text);
  void write_line(int channel, std::string_view text);
  bool is_open(int channel) const;

  // Direct access for the converters' fast paths; fail with 52 or 54/62
  // exactly as the numbered operations do.
  InputStream& input(int channel);
  OutputStream& output(int channel);

  const Drives& drives() const { return drives_; }

 private:
  struct Slot {
    std::unique_ptr<InputStream> input;
    std::unique_ptr<OutputStream> output;
  };
  Slot& slot(int channel);
  // Checks the channel number and that the channel is free.
  Slot& free_slot(int channel);

  HostFs& fs_;
  Drives drives_;
  std::size_t block_size_;
  std::array<Slot, ChannelCount> slots_;
};

}  // namespace kestra
