#pragma once
// The writing end of a renderer for today's tools: text with CR LF or LF
// line ends and nothing added at the close (no end-marker line, no 1Ah, no
// record fill). The stream must be of the text form, so that closing it
// adds nothing either.
#include <cstdint>
#include <string_view>

#include "platform/streams.h"

namespace kestra {

enum class LineEnds : std::uint8_t { crlf, lf };

// What the output carries from one write to the next.
struct TextOutputState {
  bool at_line_start_ = true;
  bool wrote_ = false;
  bool operator==(const TextOutputState&) const = default;
};

class TextOutput : private TextOutputState {
 public:
  TextOutput(OutputStream& out, LineEnds ends) : out_(out), ends_(ends) {}

  void write(std::string_view text) {
    if (text.empty()) return;
    out_.write_text(text);
    at_line_start_ = false;
    wrote_ = true;
  }
  void line_end() {
    if (ends_ == LineEnds::crlf) out_.write_text("\r\n");
    else out_.write_byte('\n');
    at_line_start_ = true;
    wrote_ = true;
  }
  std::string_view line_end_text() const { return ends_ == LineEnds::crlf ? "\r\n" : "\n"; }
  // Nothing written yet, or the last thing written was a line end.
  bool at_line_start() const { return at_line_start_; }
  bool wrote_anything() const { return wrote_; }
  OutputStream& stream() { return out_; }
  const TextOutputState& state() const { return *this; }

 private:
  OutputStream& out_;
  LineEnds ends_;
};

}  // namespace kestra
