#pragma once
// The lines of a document as people read them today, before they are
// written as text (--modern) or as Markdown (--markdown): what both make
// of WordStar's layout, with the writing left to the renderer.
//
// - A line that begins with a period and a print-control command goes,
//   whether a hard or a soft return ends it; 0Dh 8Ah (WordStar's line end
//   after .pa) is a hard line end like 0Dh 0Ah.
// - Soft returns are stripped. The whitespace around one becomes the
//   spaces typed before it, or one space if none were typed, or nothing
//   where the line ended without a space (a word broken at an active soft
//   hyphen: joined without the hyphen). What follows it on the next line
//   (WordStar's indentation of wrapped lines) goes.
// - Soft spaces (justification) go next to a typed space; between two
//   words soft spaces alone are one space. Spaces typed inside a line stay;
//   a tab is the spaces to its stop, every eighth column of its line.
// - No line ends in whitespace; hard returns and blank lines stay where
//   the document has them, but no empty line ends the text.
// - Soft hyphens, nulls, 7Fh and the codes not shown go.
// In a note or a comment every line end joins its lines as a soft return
// does, with at least a space between words across a hard one.
//
// Text files (code page 437 or UTF-8) keep their lines: CR LF, LF and a
// CR alone each end one; nothing is a dot command or a code to show. Their
// lines lose the whitespace at their ends and their tabs become spaces;
// control bytes go.
//
// The rules' code is in modern_lines_impl.h, for the renderers' files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "from_wordstar/decoded_sink.h"

namespace kestra {

struct ModernOptions {
  // Codes are shown as "<<^B>>", in Markdown those it has no emphasis for.
  bool identify_codes = false;
  // Comments are shown where they stand, as "[comment: text]".
  bool comments = false;
  // The stream is a text file's, not a document's.
  bool text_file = false;
};

// Where what is written belongs: the line of the text (a comment shown
// in it is part of it), or the note being read.
enum class TextPlace : std::uint8_t { body, comment, note };

// The renderer, R, derives from ModernLines<R> and writes what it is told:
//   void put(TextPlace where, std::string_view utf8)
//       text of the place: characters, and the spaces between them (never
//       at a line's end, nor at a note's or comment's start);
//   char* room(TextPlace where, std::size_t n), void placed(TextPlace where, char* end)
//       the same, stored in place: room for n bytes of the place's text
//       (or nullptr, and put is called instead), then what was stored there
//       up to end, never nothing, is written;
//   void line_opened()            the first text of a line of the body comes next;
//   void line_closed(bool had_text)  a hard return ends a line of the body
//                                 (had_text false: an empty line);
//   void page_broken()            a page break (.pa) was dropped between lines;
//   bool emphasis(TextPlace where, std::uint8_t code)
//       an emphasis code (bit 7 cleared); true when taken as emphasis;
//   void note_opened(unsigned number), void note_closed()
//       a note's marker where it stands; the note's text comes between.
// The renderer is called straight, not through a table of virtual
// functions: it is called for every run of text.
//
// What the shaping carries from one event to the next: two in the same
// state shape what follows alike. Every member that changes as the text
// is read belongs here, so that comparing states misses nothing.
struct ModernLinesState {
  // The whitespace between the text written last and what comes next,
  // and what is known of the line or note it stands in.
  struct Spacing {
    std::uint64_t typed = 0;  // typed spaces before a soft return
    std::uint64_t soft = 0;   // soft spaces before a soft return
    bool joined = false;      // a soft return stripped since the last text
    bool broken = false;      // the join is a word broken at a soft hyphen
    bool indented = false;    // whitespace after the join: the indentation
    bool hyphen = false;      // an active soft hyphen right after the last text
    bool has_text = false;    // text written in the line or note
    std::size_t column = 0;   // in the document's line, for tab stops
    bool operator==(const Spacing&) const = default;
  };

  Spacing body_;
  Spacing inner_;  // of the note or comment being read
  TextPlace place_ = TextPlace::body;
  // Inside a comment not shown, or a note in a dropped line.
  unsigned skip_ = 0;
  // At the start of a line of the body, where a dot command may begin;
  // head_ holds the first characters, up to three, while it is in doubt.
  bool line_head_ = true;
  std::string head_;
  bool dropping_ = false;  // the line is a dot command's
  bool page_ = false;      // and it is .pa
  bool operator==(const ModernLinesState&) const = default;
};

template <typename R>
class ModernLines : public DecodedSink, private ModernLinesState {
 public:
  void text(std::string_view ascii) final;
  void marked_text(std::string_view ascii) final;
  void wide(std::string_view utf8, std::size_t count) final;
  void code(std::uint8_t byte) final;
  void cr_lf(std::uint8_t cr, std::uint8_t lf) final;
  // The same three, inlined where the player of recorded events calls
  // them (decoded_events::play), with what they call on the way: most of
  // their cost was the calls themselves, made every few words.
  [[gnu::always_inline]] void text_inline(std::string_view ascii);
  [[gnu::always_inline]] void marked_text_inline(std::string_view ascii);
  [[gnu::always_inline]] void cr_lf_inline(std::uint8_t cr, std::uint8_t lf);
  void soft_space() final;
  void note_begin(NoteKind kind, unsigned number) final;
  void note_end() final;

 protected:
  using Place = TextPlace;

  explicit ModernLines(const ModernOptions& options);
  ModernLines(const ModernLines&) = delete;
  ModernLines& operator=(const ModernLines&) = delete;

  // At the end of the text: settles the start of a line still in doubt.
  void end_of_text();
  const ModernLinesState& lines_state() const { return *this; }

 private:
  R& renderer() { return static_cast<R&>(*this); }

  // Looked up for nearly every event: kept, not chosen each time.
  Spacing& spacing() { return *spacing_; }
  void enter(Place place) {
    place_ = place;
    spacing_ = place == Place::body ? &body_ : &inner_;
  }
  // The start of a line of the body, where text may begin a dot command:
  // the part of `ascii` that is the line's text, or nothing while in doubt
  // or when the line is dropped.
  [[gnu::always_inline]] std::string_view line_head(std::string_view ascii) {
    // Mostly a line's text begins with no period.
    if (head_.empty() && !ascii.empty() && ascii[0] != '.') {
      line_head_ = false;
      return ascii;
    }
    return held_head(ascii);
  }
  std::string_view held_head(std::string_view ascii);
  // Printable ASCII of the place, with soft spaces as marks.
  [[gnu::always_inline]] void marked_run(std::string_view ascii);
  // The same without marks: its spaces at either end are whitespace.
  [[gnu::always_inline]] void run(std::string_view ascii);
  // Spaces and soft spaces between what was written last and what follows.
  [[gnu::always_inline]] void whitespace(std::string_view blanks);
  // Text of the place, after the whitespace that stands before it.
  void write(std::string_view utf8);
  // The same for a run's words (neither end blank), with the soft spaces
  // in them settled when `marked`.
  [[gnu::always_inline]] void write_words(std::string_view words, bool marked);
  void open_text();
  // What open_text() writes: the spaces before the text.
  [[gnu::always_inline]] std::uint64_t open_spacing() {
    Spacing& s = spacing();
    line_head_ = false;
    s.hyphen = false;
    // Text straight after text, as most is.
    if (s.has_text && (s.typed | s.soft) == 0 && !s.joined) return 0;
    return settle_spacing();
  }
  // The same where whitespace, a join or the line's start is in between.
  [[gnu::always_inline]] std::uint64_t settle_spacing();
  void put_spaces(std::uint64_t spaces);
  void typed_spaces(std::size_t n) { spaces(n, &Spacing::typed); }
  void soft_spaces(std::size_t n) { spaces(n, &Spacing::soft); }
  [[gnu::always_inline]] void spaces(std::size_t n, std::uint64_t Spacing::*kind);
  void tab();
  [[gnu::always_inline]] void soft_return();
  [[gnu::always_inline]] void hard_return();
  void inner_line_end();
  void show(std::uint8_t code);
  // Fewer than three characters began the line: no dot command. Looked
  // at before every event but text, so the test is here, where it inlines.
  void release_head() {
    if (!head_.empty()) write_head();
  }
  void write_head();
  void drop_line();

  ModernOptions options_;
  Spacing* spacing_ = &body_;  // of place_, which says it
  // A run's words with the soft spaces between them settled: room only.
  std::string shaped_;
};

}  // namespace kestra
