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
    if (window_ != window_end_ && static_cast<unsigned char>(byte) >= 0x20)
      *window_++ = static_cast<char8_t>(byte);
    else
      print_text(std::string_view(&byte, 1));
  }

 protected:
  // Where the next mark goes, and the end of the room for them. Of
  // char8_t, which unlike char aliases nothing else: a mark stored does not
  // make the converter around it reload its output's pointers and its own
  // state, as a store through a char pointer would.
  char8_t* window_ = nullptr;
  char8_t* window_end_ = nullptr;
};

// Throws the marks away.
class NullSink final : public MarkSink {
 public:
  void print_text(std::string_view) override {}
  void print_line(std::string_view) override {}
};

}  // namespace kestra
