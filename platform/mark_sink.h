#pragma once
// Where a converter's progress marks and messages go. In the interactive
// program this is the console; the batch command line counts or drops them.
#include <string_view>

namespace kestra {

class MarkSink {
 public:
  virtual ~MarkSink() = default;
  virtual void print_text(std::string_view text) = 0;
  virtual void print_line(std::string_view text) = 0;

  // A one-byte mark, as print_text of it. A sink may open a window that
  // takes marks of bytes from 20h without a call, millions of them to a
  // file, and empties it at its next call.
  void mark(char byte) {
    if (window_ != window_end_ && static_cast<unsigned char>(byte) >= 0x20) *window_++ = byte;
    else print_text(std::string_view(&byte, 1));
  }

 protected:
  // Where the next mark goes, and the end of the room for them.
  char* window_ = nullptr;
  char* window_end_ = nullptr;
};

// Throws the marks away.
class NullSink final : public MarkSink {
 public:
  void print_text(std::string_view) override {}
  void print_line(std::string_view) override {}
};

}  // namespace kestra
