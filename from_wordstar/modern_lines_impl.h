#pragma once
// The rules of modern_lines.h. Each renderer's file includes this and
// makes its own ModernLines<R>.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "from_wordstar/dot_filter.h"
#include "from_wordstar/modern_copy.h"
#include "from_wordstar/modern_lines.h"

namespace kestra {
namespace modern_lines {

inline constexpr std::string_view Spaces = "                                                                ";
inline constexpr std::size_t TabStop = 8;

inline char fold_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// The first three characters of a line, a period first.
inline bool is_print_command(std::string_view head, bool& page) {
  const char command[2] = {fold_case(head[1]), fold_case(head[2])};
  const std::string_view name(command, 2);
  page = name == "pa";
  return std::find(DotCommandTable.begin(), DotCommandTable.end(), name) != DotCommandTable.end();
}

}  // namespace modern_lines

template <typename R>
ModernLines<R>::ModernLines(const ModernOptions& options)
    : options_(options) {
  line_head_ = !options.text_file;
}

// Events -------------------------------------------------------------------

template <typename R>
inline void ModernLines<R>::text_inline(std::string_view ascii) {
  if (skip_ != 0 || dropping_) return;
  if (line_head_) ascii = line_head(ascii);
  if (!ascii.empty()) run(ascii);
}

template <typename R>
inline void ModernLines<R>::marked_text_inline(std::string_view ascii) {
  if (skip_ != 0 || dropping_) return;
  if (line_head_) ascii = line_head(ascii);
  if (!ascii.empty()) marked_run(ascii);
}

template <typename R>
void ModernLines<R>::text(std::string_view ascii) {
  text_inline(ascii);
}

template <typename R>
void ModernLines<R>::marked_text(std::string_view ascii) {
  marked_text_inline(ascii);
}

template <typename R>
std::string_view ModernLines<R>::held_head(std::string_view ascii) {
  if (ascii.empty()) return ascii;
  // Held until three characters tell whether a dot command begins.
  const std::size_t need = 3 - head_.size();
  if (ascii.size() < need) {
    head_.append(ascii);
    return {};
  }
  head_.append(ascii.substr(0, need));
  ascii.remove_prefix(need);
  line_head_ = false;
  if (modern_lines::is_print_command(head_, page_)) {
    head_.clear();
    dropping_ = true;
    return {};
  }
  std::string head;
  head.swap(head_);
  marked_run(head);
  return ascii;
}

template <typename R>
void ModernLines<R>::wide(std::string_view utf8, std::size_t count) {
  // The extended character 00h is the PC's blank: a space like any other,
  // so that it joins, collapses and trims as typed spaces do.
  if (utf8 == " ") return text(utf8);
  if (skip_ != 0) return;
  release_head();
  if (dropping_) return;
  write(utf8);
  spacing().column += count;
}

template <typename R>
void ModernLines<R>::soft_space() {
  if (skip_ != 0) return;
  release_head();
  if (dropping_) return;
  soft_spaces(1);
}

template <typename R>
void ModernLines<R>::code(std::uint8_t byte) {
  if (skip_ != 0) return;
  release_head();
  const std::uint8_t c = byte & 0x7F;
  if (options_.text_file) {
    // Only line ends and tabs mean anything in a text file.
    if (c == 0x0D || c == 0x0A) return hard_return();
    if (c == 0x09) tab();
    return;
  }
  if (byte == 0x8D) return soft_return();  // a soft return without its LF
  if (c == 0x0D || c == 0x0A) {
    // A CR or an LF alone: a line end, or a code shown where codes are.
    if (place_ != Place::body) return inner_line_end();
    if (options_.identify_codes && !dropping_) return show(c);
    return hard_return();
  }
  if (dropping_) return;
  switch (c) {
    case 0x09:
      if (options_.identify_codes) return show(c);
      return tab();
    case 0x0F:  // a binding space: typed, and kept
      return typed_spaces(1);
    case 0x1F: {
      // An active soft hyphen: where a soft return follows it straight
      // away the word was broken there, and is joined again.
      Spacing& s = spacing();
      s.hyphen = s.has_text && s.typed == 0 && s.soft == 0 && !s.joined;
      return;
    }
    case 0x1E:  // an inactive soft hyphen
    case 0x00:
    case 0x7F:
      return;
    default:
      if (renderer().emphasis(place_, c)) return;
      if (options_.identify_codes) show(c);
      return;
  }
}

template <typename R>
inline void ModernLines<R>::cr_lf_inline(std::uint8_t cr, std::uint8_t lf) {
  (void)lf;  // 0Dh 8Ah ends a line as 0Dh 0Ah does
  if (skip_ != 0) return;
  release_head();
  if (cr == 0x8D) return soft_return();
  if (place_ != Place::body) return inner_line_end();
  hard_return();
}

template <typename R>
void ModernLines<R>::cr_lf(std::uint8_t cr, std::uint8_t lf) {
  cr_lf_inline(cr, lf);
}

template <typename R>
void ModernLines<R>::note_begin(NoteKind kind, unsigned number) {
  release_head();
  if (skip_ != 0 || place_ != Place::body || dropping_ ||
      (kind == NoteKind::comment && !options_.comments)) {
    ++skip_;
    return;
  }
  inner_ = Spacing{};
  if (kind == NoteKind::comment) {
    write("[comment: ");
    enter(Place::comment);
    return;
  }
  open_text();
  renderer().note_opened(number);
  enter(Place::note);
}

template <typename R>
void ModernLines<R>::note_end() {
  if (skip_ != 0) {
    --skip_;
    return;
  }
  if (place_ == Place::comment) renderer().put(Place::body, "]");
  else if (place_ == Place::note) renderer().note_closed();
  enter(Place::body);
}

template <typename R>
void ModernLines<R>::end_of_text() {
  release_head();
  // A dot command's line with no line end goes all the same.
  dropping_ = false;
}

// Lines and whitespace -------------------------------------------------------

template <typename R>
inline void ModernLines<R>::marked_run(std::string_view ascii) {
  // The parts of the run are cut by hand, not by substr: they are known to
  // be inside it, and substr's checks were a good part of a short run's cost.
  const auto blank = [](char c) { return c == ' ' || c == SoftSpaceMark; };
  // The whitespace at either end meets what stands around the run; what is
  // between words inside it is settled here: its typed spaces, or one space
  // where it holds only soft spaces.
  std::size_t first = 0;
  while (first < ascii.size() && blank(ascii[first])) ++first;
  whitespace({ascii.data(), first});
  if (first == ascii.size()) return;
  std::size_t end = ascii.size();
  while (blank(ascii[end - 1])) --end;
  // Shaped as if it held a soft space: where none is left between the
  // words, that is a plain copy, and no search first.
  write_words({ascii.data() + first, end - first}, true);
  whitespace({ascii.data() + end, ascii.size() - end});
}

template <typename R>
inline void ModernLines<R>::whitespace(std::string_view blanks) {
  if (blanks.empty()) return;
  const auto soft = static_cast<std::size_t>(std::count(blanks.begin(), blanks.end(), SoftSpaceMark));
  if (soft != blanks.size()) typed_spaces(blanks.size() - soft);
  if (soft != 0) soft_spaces(soft);
}

template <typename R>
inline void ModernLines<R>::run(std::string_view ascii) {
  std::size_t first = 0;
  std::size_t end = ascii.size();
  if (ascii[0] == ' ') {
    while (first < end && ascii[first] == ' ') ++first;
    typed_spaces(first);
    if (first == end) return;
  }
  while (ascii[end - 1] == ' ') --end;
  write_words({ascii.data() + first, end - first}, false);
  if (end != ascii.size()) typed_spaces(ascii.size() - end);
}

template <typename R>
void ModernLines<R>::write(std::string_view utf8) {
  open_text();
  renderer().put(place_, utf8);
}

template <typename R>
inline void ModernLines<R>::write_words(std::string_view words, bool marked) {
  const std::uint64_t spaces = open_spacing();
  const std::size_t n = words.size();
  // Straight into the renderer's room, where it has some: one copy.
  if (spaces <= modern_lines::Spaces.size()) {
    const std::size_t k = static_cast<std::size_t>(spaces);
    // Room for eight spaces more: mostly there are none or one, stored
    // as eight in one move.
    if (char* to = renderer().room(place_, k + n + 8)) {
      if (k <= 8) std::memcpy(to, modern_lines::Spaces.data(), 8);
      else std::memcpy(to, modern_lines::Spaces.data(), k);
      to += k;
      to = marked ? modern_lines::shape_words(words.data(), n, to)
                  : modern_lines::copy_text(words.data(), n, to);
      renderer().placed(place_, to);
      spacing().column += n;
      return;
    }
  }
  put_spaces(spaces);
  if (marked) {
    shaped_.resize(n);
    const char* const end = modern_lines::shape_words(words.data(), n, shaped_.data());
    renderer().put(place_, {shaped_.data(), static_cast<std::size_t>(end - shaped_.data())});
  } else {
    renderer().put(place_, words);
  }
  spacing().column += n;
}

template <typename R>
void ModernLines<R>::put_spaces(std::uint64_t spaces) {
  while (spaces > 0) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(spaces, modern_lines::Spaces.size()));
    renderer().put(place_, modern_lines::Spaces.substr(0, n));
    spaces -= n;
  }
}

template <typename R>
void ModernLines<R>::open_text() { put_spaces(open_spacing()); }

template <typename R>
inline std::uint64_t ModernLines<R>::settle_spacing() {
  Spacing& s = spacing();
  std::uint64_t spaces = 0;
  if (!s.has_text) {
    // A line's indentation, as typed; none at a note's or comment's start.
    if (place_ == Place::body) {
      renderer().line_opened();
      spaces = s.typed + s.soft;
    }
    s.has_text = true;
  } else if (s.joined) {
    spaces = s.broken ? 0 : s.typed != 0 ? s.typed : (s.soft != 0 || s.indented) ? 1 : 0;
  } else {
    spaces = s.typed != 0 ? s.typed : s.soft != 0 ? 1 : 0;
  }
  s.typed = 0;
  s.soft = 0;
  s.joined = false;
  s.broken = false;
  s.indented = false;
  s.hyphen = false;
  return spaces;
}

template <typename R>
inline void ModernLines<R>::spaces(std::size_t n, std::uint64_t Spacing::*kind) {
  Spacing& s = spacing();
  s.column += n;
  s.hyphen = false;
  line_head_ = false;
  // After a join they are the next line's indentation, not spacing.
  if (s.joined) {
    s.indented = true;
  } else {
    s.*kind += n;
  }
}

template <typename R>
void ModernLines<R>::tab() { typed_spaces(modern_lines::TabStop - spacing().column % modern_lines::TabStop); }

template <typename R>
inline void ModernLines<R>::soft_return() {
  if (dropping_) return drop_line();
  Spacing& s = spacing();
  if (!s.joined) {
    s.joined = true;
    s.broken = s.hyphen;
  }
  s.hyphen = false;
  s.column = 0;
  if (place_ == Place::body) line_head_ = true;
}

template <typename R>
void ModernLines<R>::inner_line_end() {
  // A note's or comment's text is one paragraph: its hard line ends are
  // spaces, unless a soft hyphen broke a word there.
  soft_return();
  inner_.indented = true;
}

template <typename R>
inline void ModernLines<R>::hard_return() {
  if (dropping_) return drop_line();
  const bool had_text = body_.has_text;
  body_ = Spacing{};
  line_head_ = !options_.text_file;
  renderer().line_closed(had_text);
}

template <typename R>
void ModernLines<R>::drop_line() {
  // The line goes with its line end, as if it had never been there.
  dropping_ = false;
  line_head_ = true;
  if (page_) {
    page_ = false;
    renderer().page_broken();
  }
}

template <typename R>
void ModernLines<R>::show(std::uint8_t code) {
  const char shown[] = {'<', '<', '^', static_cast<char>(code + 64), '>', '>'};
  write({shown, sizeof shown});
  spacing().column += sizeof shown;
}

template <typename R>
void ModernLines<R>::write_head() {
  std::string head;
  head.swap(head_);
  line_head_ = false;
  marked_run(head);
}

}  // namespace kestra
