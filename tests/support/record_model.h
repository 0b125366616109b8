#pragma once
// The channels' byte behaviour written the way the old disks did it: one
// 128-byte record buffer per channel, a record fetched or written only when
// the next byte needs it. Tests run the real channels (which work in large
// blocks) side by side with this model.
#include <cstdint>
#include <string>

#include "platform/streams.h"

namespace kestra::test {

class InputRecordModel {
 public:
  explicit InputRecordModel(std::string file);
  bool at_end();
  // Throws kestra::Failure(62) at the end, as the channel does. With
  // LineEnd::cr_or_lf a lone LF ends the line as a CR does.
  std::string read_line(LineEnd ends = LineEnd::cr);
  std::uint8_t read_char();

 private:
  // The next byte, or -1 for the end.
  int take();
  void give_back() { ++remaining_; }
  void fetch();

  std::string file_;
  std::size_t read_ = 0;
  std::uint8_t record_[128] = {};
  int in_buffer_ = 128;  // nonzero until the data end
  int remaining_ = 0;
};

class OutputRecordModel {
 public:
  void write_text(const std::string& text);
  // The whole file as it is after the close.
  std::string close();

 private:
  void put(std::uint8_t byte);
  std::string file_;
  std::uint8_t record_[128] = {};
  int count_ = 0;
};

}  // namespace kestra::test
