#pragma once
// Literal text in CommonMark: the class of a character as the emphasis
// rules see it, whitespace at the ends of a piece of UTF-8, and the
// backslashes that keep a reader from seeing markup in the text.
#include <cstddef>
#include <string>
#include <string_view>

#include "from_wordstar/markdown_buffer.h"
#include "from_wordstar/markdown_marks.h"

namespace kestra::markdown {

CharClass class_of(char32_t c);

// The first code point of `text` (not empty) and its length in bytes. A
// byte that does not begin a well-formed sequence stands alone as U+FFFD.
char32_t first_code_point(std::string_view text, std::size_t& length);

// The class of the first and the last character of `text` (not empty).
CharClass first_class(std::string_view text);
CharClass last_class(std::string_view text);

// Whitespace as the emphasis rules count it: spaces, tabs and the Unicode
// spaces (no-break space among them).
std::size_t leading_space(std::string_view text);
// Where the whitespace that ends `text` begins (text.size() if none).
std::size_t trailing_space(std::string_view text);

// The same, quick where the text begins or ends with an ASCII letter, as
// nearly all text does: these are called for every piece of it.
namespace quick {

inline bool is_ascii_word(unsigned char b) {
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

// Printable ASCII but the space.
inline bool is_ascii_solid(unsigned char b) { return b > ' ' && b < 0x7F; }

inline CharClass ascii_class(unsigned char b) {
  if (b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r') return CharClass::space;
  if ((b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
      (b >= 0x7B && b <= 0x7E))
    return CharClass::punct;
  return CharClass::other;
}

inline CharClass first_class(std::string_view text) {
  return is_ascii_word(static_cast<unsigned char>(text[0])) ? CharClass::other
                                                            : markdown::first_class(text);
}

inline CharClass last_class(std::string_view text) {
  return is_ascii_word(static_cast<unsigned char>(text.back())) ? CharClass::other
                                                                : markdown::last_class(text);
}

inline std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_word(static_cast<unsigned char>(text[0]))) return 0;
  // One space before a word, as after most toggles.
  if (text[0] == ' ' && text.size() > 1 && is_ascii_word(static_cast<unsigned char>(text[1]))) {
    return 1;
  }
  return markdown::leading_space(text);
}

inline std::size_t trailing_space(std::string_view text) {
  return !text.empty() && is_ascii_word(static_cast<unsigned char>(text.back()))
             ? text.size()
             : markdown::trailing_space(text);
}

}  // namespace quick

// Where in its line the text being escaped stands: at the line's start
// (only spaces so far) the block markers need a backslash, and after
// digits there a `.` or `)`, which would make an ordered list.
enum class LineHead : unsigned char { start, digits, body };

// Just after a footnote reference a `(` would make it a link, and at the
// start of a line a `:` would make it a footnote's definition.
enum class AfterReference : unsigned char { no, inside_line, at_line_start };

struct EscapeState {
  LineHead head = LineHead::start;
  AfterReference after_reference = AfterReference::no;
  bool operator==(const EscapeState&) const = default;
};

// Appends text[0, end) to `out` with a backslash before every character
// that a reader would otherwise take as markup. An `&` is escaped only
// where it begins a reference (`&amp;`, `&#38;`, `&#x26;`), so AT&T stays
// as it is; the bytes after `end` may show whether one does. Unless the
// text is `complete` (what follows it is no letter, digit, `#` or `;`),
// it stops before an `&` that the rest of the text leaves undecided, and
// returns where it stopped.
std::size_t escape_literal(std::string_view text, std::size_t end, bool complete,
                           EscapeState& state, Buffer& out);

// `c` as a decimal character reference.
void append_reference(char32_t c, Buffer& out);

}  // namespace kestra::markdown
