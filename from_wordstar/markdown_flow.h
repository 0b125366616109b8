#pragma once
// One flow of Markdown lines (the document's body, or the note being
// written): literal text and emphasis toggles become escaped text and
// marks. Marks follow the toggles lazily, at the next text: so toggles
// that cross come out nested, pairs around nothing vanish, and marks stand
// outside the spaces around what they mark.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "from_wordstar/markdown_buffer.h"
#include "from_wordstar/markdown_marks.h"
#include "from_wordstar/markdown_text.h"

namespace kestra::markdown {

// What a flow carries from one call to the next: every member that
// changes as it writes belongs here, so that comparing states misses
// nothing. Compared as Flow::state() gives it, in its one form.
struct FlowState {
  // Literal text not yet written, because what follows decides how: only
  // whitespace (a closing mark may yet go before it), or an `&` and what
  // follows it (whether it starts a reference is not known yet).
  std::string pending_;
  std::array<Written, MarkCount> open_{};  // outermost first
  std::size_t open_count_ = 0;
  std::uint8_t open_marks_ = 0;  // a bit for each Mark, as wanted_
  std::uint8_t wanted_ = 0;
  // When each mark became wanted, so that marks opened at one place nest
  // in the order the document turned them on.
  std::array<std::uint32_t, MarkCount> wanted_since_{};
  std::uint32_t sequence_ = 0;
  std::uint8_t toggles_ = 0;
  EscapeState escape_;
  CharClass last_ = CharClass::space;  // of the last character written
  bool drop_leading_ = true;           // at the start of the line's text
  bool bare_ = true;                   // nothing but spaces since the line's text began
  bool line_written_ = false;
  bool written_ = false;
  std::size_t empty_lines_ = 0;
  bool operator==(const FlowState&) const = default;
};

class Flow : private FlowState {
 public:
  explicit Flow(Buffer& out) : out_(out) {}

  // The state, with what cannot change what it writes next in one form:
  // the marks past those open, and when each mark not wanted was wanted,
  // left out; the times of those wanted as their order.
  FlowState state() const;

  // Most text comes with the marks as they are, nothing waiting but the
  // spaces before it, and begins with a letter, a digit or punctuation: it
  // is written straight away, as settle() would, but for the whitespace at
  // its end (before a toggle, as a rule), which waits. That is done here,
  // inline where the writer takes its calls.
  void text(std::string_view utf8) {
    if (!utf8.empty() && quick::is_ascii_solid(static_cast<unsigned char>(utf8[0])) && plain()) {
      drop_leading_ = false;
      start_writing();
      if (!pending_.empty()) [[unlikely]] put_pending();
      return write_settled(utf8);
    }
    general_text(utf8);
  }
  // Inline: one for every toggle of the document.
  void toggle(Toggle t, bool on) {
    const auto t_bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(t));
    toggles_ = on ? toggles_ | t_bit : toggles_ & ~t_bit;
    const Mark m = mark_of(t);
    constexpr auto Strong = static_cast<std::uint8_t>(1u << static_cast<unsigned>(Toggle::bold) |
                                                      1u << static_cast<unsigned>(Toggle::double_strike));
    const bool now = (toggles_ & (m == Mark::strong ? Strong : t_bit)) != 0;
    const auto m_bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(m));
    if (now && !wanted(m)) {
      wanted_ |= m_bit;
      wanted_since_[static_cast<std::size_t>(m)] = ++sequence_;
    } else if (!now) {
      wanted_ &= ~m_bit;
    }
  }
  // `[^n]` where the note stands.
  void reference(unsigned n);
  // Starts a line holding note n's definition, `[^n]: `; its text follows.
  void begin_definition(unsigned n);
  // Closes the marks still open and ends the line; the toggles stay, so
  // the marks open again on the next line. An empty line is written only
  // once something follows it. `hard_break`: a line that holds text ends
  // with a backslash, a line break inside the paragraph.
  void end_line(bool hard_break = false) {
    close_line();
    if (line_written_) {
      // Whatever closed the line (a mark, a reference, escaped text) still
      // closes before a backslash as before a line end: both are
      // punctuation or space to the flanking rules on that side.
      char* p = out_.room(2);
      if (hard_break) *p++ = '\\';
      *p++ = '\n';
      out_.commit(p);
    } else {
      ++empty_lines_;
    }
    line_written_ = false;
  }
  // Ends the last line, if it holds anything; drops empty lines not yet
  // written and the toggles.
  void finish();
  // Anything written so far.
  bool written() const { return written_; }

 private:
  bool wanted(Mark m) const { return (wanted_ >> static_cast<unsigned>(m) & 1) != 0; }
  // Text that begins with a character that is not a space may be written
  // as it comes: no mark to change, and nothing waiting but spaces that
  // leave the escaping as it is.
  bool plain() const {
    if (open_marks_ != wanted_) return false;
    if (pending_.empty()) return true;
    return escape_.head != LineHead::digits && escape_.after_reference == AfterReference::no &&
           blank_pending();
  }
  static bool blank(std::string_view text) {
    for (const char c : text)
      if (c != ' ' && c != '\t') return false;
    return true;
  }
  bool blank_pending() const { return blank(pending_); }
  void general_text(std::string_view utf8);
  // Text that begins with a character that is not whitespace, with the
  // marks as they are and nothing waiting, on a line begun: as settle().
  void write_settled(std::string_view utf8) {
    const bool solid_end = quick::is_ascii_solid(static_cast<unsigned char>(utf8.back()));
    const std::size_t end = solid_end ? utf8.size() : quick::trailing_space(utf8);
    const std::size_t done = escape_literal(utf8, end, false, escape_, out_);
    if (done == utf8.size()) [[likely]] {
      last_ = solid_end ? quick::ascii_class(static_cast<unsigned char>(utf8.back()))
                        : quick::last_class(utf8);
      bare_ = false;
      return;
    }
    if (done == end) return hold_space(utf8, end);
    hold_reference(utf8, done);
  }
  void put_pending();
  // text() stopped at `done`, before an `&` that what follows must decide.
  void hold_reference(std::string_view utf8, std::size_t done);
  // text() wrote utf8[0, end), all but the whitespace at its end.
  void hold_space(std::string_view utf8, std::size_t end);
  void put(std::string_view bytes);
  void put_held(std::string_view held);
  void put_held_escaped(std::string_view held);
  void start_writing() {
    if (!line_written_) open_line();
  }
  void open_line();
  std::size_t write_literal(std::string_view text, std::size_t end, bool complete);
  void settle(std::string_view text);
  // Writes what waits but the whitespace at its end, which the marks
  // that change there go around; returns where that whitespace begins in
  // pending_, which the caller clears once it is written.
  std::size_t cut();
  bool change_marks(CharClass next, bool line_end, std::string_view held);
  // Most lines end with no mark open and nothing held.
  void close_line() {
    if (open_count_ != 0 || !pending_.empty()) [[unlikely]] close_open();
    last_ = CharClass::space;
    escape_ = {};
    drop_leading_ = true;
    bare_ = true;
  }
  // Closes the marks still open before the line's end; drops what is held.
  void close_open();

  Buffer& out_;
};

}  // namespace kestra::markdown
