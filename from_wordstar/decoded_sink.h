#pragma once
// The text of a document or text file as the reader decodes it, before any
// rule of an output is applied: the decoder says what each byte means
// (a character, a code, a soft space, a note) and a renderer, which is a
// DecodedSink, decides what to write. Every output of the reader for today
// is one renderer over this one stream.
#include <cstdint>
#include <string_view>

namespace kestra {

enum class NoteKind : std::uint8_t { footnote, endnote, annotation, comment };

// A soft space inside text: 7Fh, a code, so never a character of the text.
inline constexpr char SoftSpaceMark = 0x7F;

class DecodedSink {
 public:
  virtual ~DecodedSink() = default;

  // Printable ASCII (20h to 7Eh), with bit 7 already cleared where the
  // reading clears it. The view lasts until the call returns.
  virtual void text(std::string_view ascii) = 0;
  // The same with soft spaces in it as SoftSpaceMark, where the reading is
  // asked to put them there; a run without one comes as text().
  virtual void marked_text(std::string_view ascii) { text(ascii); }
  // `count` characters beyond ASCII, as UTF-8: an extended character, a
  // byte of code page 437 text, characters of UTF-8 text.
  virtual void wide(std::string_view utf8, std::size_t count) = 0;
  // A byte that is not a character, exactly as read: below 20h, 7Fh, or
  // with bit 7 set on such a byte (8Dh, the soft return, stays apart from
  // 0Dh, and 8Ah from 0Ah). In a document the printable bytes with bit 7
  // come as text, bit 7 cleared; in text files only CR, LF, tab, form feed
  // and the codes below 20h come here.
  virtual void code(std::uint8_t byte) = 0;
  // A CR (0Dh or 8Dh) and the LF (0Ah or 8Ah) straight after it: the same
  // as the two codes, in one call for the sinks that take line ends whole.
  virtual void cr_lf(std::uint8_t cr, std::uint8_t lf) {
    code(cr);
    code(lf);
  }
  // A soft space (A0h in a document): WordStar's own space for justifying.
  virtual void soft_space() = 0;
  // A note or a comment: its text comes as the events that follow, up to
  // note_end. Notes are numbered 1, 2, 3 in the order they stand, across
  // footnotes, endnotes and annotations; a comment has number 0.
  virtual void note_begin(NoteKind kind, unsigned number) = 0;
  virtual void note_end() = 0;
  // A sequence that holds no text for the reader (a font, a colour, a
  // paragraph number, ...), left out where it stands.
  virtual void sequence(std::uint8_t type) { (void)type; }
};

}  // namespace kestra
