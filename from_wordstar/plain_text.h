#pragma once
// A text file (code page 437 or UTF-8) as UTF-8 text for today's tools:
// its characters as they are, its line ends (CR LF, LF, or a CR alone) as
// the output's, tabs and form feeds kept, every other control byte left
// out. The classic options are WordStar's and do not apply to text.
#include <cstdint>
#include <string_view>

#include "from_wordstar/decoded_sink.h"
#include "from_wordstar/text_output.h"

namespace kestra {

class PlainTextRenderer final : public DecodedSink {
 public:
  explicit PlainTextRenderer(TextOutput& out) : out_(out) {}

  void text(std::string_view ascii) override {
    settle();
    out_.write(ascii);
  }
  void wide(std::string_view utf8, std::size_t) override {
    settle();
    out_.write(utf8);
  }
  void code(std::uint8_t byte) override;
  void cr_lf(std::uint8_t cr, std::uint8_t lf) override {
    if (cr == 0x0D && lf == 0x0A && !after_cr_) return out_.line_end();
    code(cr);
    code(lf);
  }
  void soft_space() override {
    settle();
    out_.write(" ");
  }
  // Text files hold no notes.
  void note_begin(NoteKind, unsigned) override {}
  void note_end() override {}

  // The last line gets its line end.
  void finish() {
    settle();
    if (!out_.at_line_start()) out_.line_end();
  }

 private:
  // A CR not followed by LF still ends its line.
  void settle() {
    if (after_cr_) out_.line_end();
    after_cr_ = false;
  }

  TextOutput& out_;
  bool after_cr_ = false;
};

}  // namespace kestra
