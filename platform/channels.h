#pragma once
// Sequential file channels: the numbered channels 1 to 127 on which a file
// named in DOS terms is opened for input or for output, read as lines or
// bytes and written as text through the streams of streams.h.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/host_fs.h"
#include "platform/read_ahead.h"
#include "platform/streams.h"

namespace kestra {

inline constexpr int InputChannel = 1;
inline constexpr int OutputChannel = 2;
inline constexpr int ChannelCount = 127;

// The numbered channels 1 to 127.
class Channels {
 public:
  // `drives` maps DOS drive letters to host directories (see dos_names.h);
  // it is copied. `fs` must outlive the channels. `block_size` is how much
  // of a file is read or written at once (tests make it small).
  Channels(HostFs& fs, const Drives& drives, std::size_t block_size = DefaultBlockSize);
  // Closes every open channel; failures are ignored.
  ~Channels();
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Inputs opened from now on read ahead through `ahead` (which must
  // outlive them; none: not any more) from their third block on: the
  // second is read when the conversion asks for it, as the file is then.
  // One input at a time reads ahead, the first opened.
  void read_ahead_with(ReadAhead* ahead) { ahead_ = ahead; }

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

  HostFs& fs_;
  Drives drives_;
  std::size_t block_size_;
  ReadAhead* ahead_ = nullptr;
  // The channel whose input reads ahead; 0 for none.
  int reading_ahead_ = 0;
  std::array<Slot, ChannelCount> slots_;
};

}  // namespace kestra
