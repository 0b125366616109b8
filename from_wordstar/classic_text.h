#pragma once
// A document as UTF-8 text under the classic rules and their three
// options (soft returns stripped or made hard, print-control dot-command
// lines stripped or kept, codes stripped or shown as "<<^B>>"), for today's
// tools: no byte below 20h but line ends, tab and form feed, no 7Fh, so the
// output is always valid UTF-8; the bytes that the classic rules copy raw
// (a control code after a stripped soft return) are dropped.
//
// Notes become a marker "[n]" where they stand and a paragraph "[n] text"
// each after the text and an empty line; comments are left out, or shown
// where they stand as "[comment: text]". A note's own line ends become
// spaces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "from_wordstar/decoded_sink.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/note_store.h"
#include "from_wordstar/text_output.h"

namespace kestra {

struct ClassicTextOptions {
  NeuterOptions classic;
  bool comments = false;
};

class ClassicTextRenderer final : public DecodedSink {
 public:
  ClassicTextRenderer(TextOutput& out, const ClassicTextOptions& options, NoteStore& notes);

  void text(std::string_view ascii) override;
  void wide(std::string_view utf8, std::size_t count) override;
  void code(std::uint8_t byte) override;
  void cr_lf(std::uint8_t cr, std::uint8_t lf) override;
  void soft_space() override;
  void note_begin(NoteKind kind, unsigned number) override;
  void note_end() override;

  // At the end of the text: the last line, then the notes.
  void finish();

 private:
  // What the last byte left waiting for the next: a CR for its LF, a
  // stripped soft return for the byte after it.
  enum class Pending : std::uint8_t { none, cr, soft_return };
  enum class Mode : std::uint8_t { body, note, comment, skipped };

  // Text of the piece in hand, and the bytes that the classic rules would
  // count for it (one a character): its columns.
  void append(std::string_view utf8, std::size_t columns);
  void append_text(std::string_view ascii);
  void append_wide(std::string_view utf8, std::size_t count);
  void flush();
  void end_line_hard();
  void guard_long_line();
  void dispatch(std::uint8_t byte);
  void show_code(std::uint8_t code);
  void cr_lf();
  void lone_cr();
  void lone_lf();
  bool is_print_command() const;
  // Settles a CR or soft return waiting for what follows, given that the
  // next event is not a byte of text or a code.
  void settle();

  // A note's text as one paragraph.
  void paragraph_ascii(std::string_view ascii);
  void paragraph_text(std::string_view utf8, std::size_t columns);
  void paragraph_code(std::uint8_t byte);
  void emit(std::string_view utf8, std::size_t columns);

  TextOutput& out_;
  ClassicTextOptions options_;
  NoteStore& notes_;

  // The piece in hand: its columns, and its text while it may still be
  // dropped (it begins with a period and dot commands are stripped).
  std::string piece_;
  bool buffered_ = false;
  std::size_t columns_ = 0;
  Pending pending_ = Pending::none;
  Mode mode_ = Mode::body;

  // The paragraph of a note or comment: spaces held back so that none
  // begins or ends it, and a line end that stands for one space.
  bool paragraph_started_ = false;
  std::size_t held_spaces_ = 0;
  bool held_break_ = false;
  bool soft_hyphen_ = false;
};

}  // namespace kestra
