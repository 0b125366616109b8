#include "from_wordstar/classic_text.h"

#include <algorithm>

#include "from_wordstar/dot_filter.h"

namespace kestra {
namespace {

// The bytes of the UTF-8 character that `utf8` begins with.
std::size_t character_length(std::string_view utf8) {
  const auto lead = static_cast<unsigned char>(utf8[0]);
  const std::size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(n, utf8.size());
}

char fold_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

constexpr std::string_view Spaces = "        ";

}  // namespace

ClassicTextRenderer::ClassicTextRenderer(TextOutput& out, const ClassicTextOptions& options,
                                         NoteStore& notes)
    : out_(out), options_(options), notes_(notes) {
  piece_.reserve(4 * LongLineLimit);
}

// Body text -------------------------------------------------------------------

void ClassicTextRenderer::text(std::string_view ascii) {
  if (mode_ != Mode::body) {
    if (mode_ != Mode::skipped) paragraph_ascii(ascii);
    return;
  }
  if (pending_ == Pending::cr) {
    pending_ = Pending::none;
    lone_cr();
  } else if (pending_ == Pending::soft_return) {
    // The character after a soft return without its LF is kept, and the
    // piece ends with it.
    pending_ = Pending::none;
    append(ascii.substr(0, 1), 1);
    flush();
    ascii.remove_prefix(1);
  }
  append_text(ascii);
}

void ClassicTextRenderer::wide(std::string_view utf8, std::size_t count) {
  if (mode_ != Mode::body) {
    if (mode_ != Mode::skipped) paragraph_text(utf8, count);
    return;
  }
  if (pending_ == Pending::cr) {
    pending_ = Pending::none;
    lone_cr();
  } else if (pending_ == Pending::soft_return) {
    pending_ = Pending::none;
    const std::size_t first = character_length(utf8);
    append(utf8.substr(0, first), 1);
    flush();
    utf8.remove_prefix(first);
    --count;
  }
  append_wide(utf8, count);
}

void ClassicTextRenderer::code(std::uint8_t byte) {
  if (mode_ != Mode::body) {
    if (mode_ != Mode::skipped) paragraph_code(byte);
    return;
  }
  if (pending_ == Pending::cr) {
    pending_ = Pending::none;
    if (byte == 0x0A) return cr_lf();
    lone_cr();  // and the byte is dispatched as usual
  } else if (pending_ == Pending::soft_return) {
    pending_ = Pending::none;
    if (byte != 0x0A && byte != 0x8A) {
      // Kept as read, without its meaning: only a tab or a form feed can
      // be; any other code would be a control byte in the text.
      if (byte == 0x09 || byte == 0x0C) append({reinterpret_cast<const char*>(&byte), 1}, 1);
    }
    return flush();
  }
  dispatch(byte);
}

void ClassicTextRenderer::cr_lf(std::uint8_t cr, std::uint8_t lf) {
  // The line ends of nearly every line, taken in one step; anything less
  // common goes byte by byte.
  if (mode_ != Mode::body || pending_ != Pending::none) {
    code(cr);
    return code(lf);
  }
  guard_long_line();
  if (cr == 0x8D && options_.classic.strip_soft_returns) return flush();  // a soft return
  if (lf == 0x0A) return cr_lf();
  code(cr);  // 0Ah with bit 7 is no LF after a CR
  code(lf);
}

void ClassicTextRenderer::soft_space() {
  if (mode_ != Mode::body) {
    if (mode_ != Mode::skipped) paragraph_code(0x0F);
    return;
  }
  if (pending_ == Pending::soft_return) {
    pending_ = Pending::none;
    append(" ", 1);
    return flush();
  }
  if (pending_ == Pending::cr) {
    pending_ = Pending::none;
    lone_cr();
  }
  guard_long_line();
  append(" ", 1);
}

void ClassicTextRenderer::note_begin(NoteKind kind, unsigned number) {
  if (mode_ != Mode::body) return;
  if (kind == NoteKind::comment && !options_.comments) {
    // Left out as if it were not there: a CR before it still meets its LF.
    mode_ = Mode::skipped;
    return;
  }
  settle();
  paragraph_started_ = false;
  held_spaces_ = 0;
  held_break_ = false;
  soft_hyphen_ = false;
  if (kind == NoteKind::comment) {
    append_text("[comment: ");
    mode_ = Mode::comment;
    return;
  }
  std::string marker = std::to_string(number);
  marker.insert(marker.begin(), '[');
  marker.push_back(']');
  append_text(marker);
  notes_.append(marker);  // the space after it comes with the note's first text
  mode_ = Mode::note;
}

void ClassicTextRenderer::note_end() {
  if (mode_ == Mode::note) notes_.append(out_.line_end_text());
  else if (mode_ == Mode::comment) append_text("]");
  mode_ = Mode::body;
}

void ClassicTextRenderer::finish() {
  mode_ = Mode::body;
  pending_ = Pending::none;  // a CR or soft return at the very end is dropped
  flush();
  if (!out_.at_line_start()) out_.line_end();
  if (notes_.empty()) return;
  if (out_.wrote_anything()) out_.line_end();
  notes_.write_to(out_.stream());
}

void ClassicTextRenderer::settle() {
  if (pending_ == Pending::cr) lone_cr();
  else if (pending_ == Pending::soft_return) flush();
  pending_ = Pending::none;
}

// The piece ----------------------------------------------------------------

void ClassicTextRenderer::append(std::string_view utf8, std::size_t columns) {
  // Only a piece that may be dropped as a dot-command line waits for its
  // line end; any other goes out as it comes.
  if (columns_ == 0 && !utf8.empty())
    buffered_ = options_.classic.strip_dot_commands && utf8[0] == '.';
  if (buffered_) piece_.append(utf8);
  else out_.write(utf8);
  columns_ += columns;
}

void ClassicTextRenderer::append_text(std::string_view ascii) {
  while (!ascii.empty()) {
    guard_long_line();
    const std::size_t n = std::min(ascii.size(), LongLineLimit - columns_);
    append(ascii.substr(0, n), n);
    ascii.remove_prefix(n);
  }
}

void ClassicTextRenderer::append_wide(std::string_view utf8, std::size_t count) {
  for (; count > 0 && !utf8.empty(); --count) {
    guard_long_line();
    const std::size_t n = count == 1 ? utf8.size() : character_length(utf8);
    append(utf8.substr(0, n), 1);
    utf8.remove_prefix(n);
  }
}

void ClassicTextRenderer::flush() {
  if (buffered_) {
    out_.write(piece_);
    piece_.clear();
    buffered_ = false;
  }
  columns_ = 0;
}

void ClassicTextRenderer::end_line_hard() {
  flush();
  out_.line_end();
}

void ClassicTextRenderer::guard_long_line() {
  if (columns_ >= LongLineLimit) flush();
}

void ClassicTextRenderer::show_code(std::uint8_t code) {
  const char shown[] = {'<', '<', '^', static_cast<char>(code + 64), '>', '>'};
  append({shown, sizeof shown}, sizeof shown);
  flush();
}

void ClassicTextRenderer::dispatch(std::uint8_t byte) {
  guard_long_line();
  const bool identify = options_.classic.identify_codes;
  const bool strip = options_.classic.strip_soft_returns;
  if (byte == 0x8D && strip) {
    pending_ = Pending::soft_return;
    return;
  }
  const std::uint8_t code = byte & 0x7F;
  switch (code) {
    case 0x00:
    case 0x1E:
    case 0x7F:  // written raw by the classic rules; no character of today's text
      return;
    case 0x0F:
      return append(" ", 1);
    case 0x09:
      if (identify) return show_code(code);
      return append(Spaces.substr(0, 8 - columns_ % 8), 8 - columns_ % 8);
    case 0x0C:
      if (identify) return show_code(code);
      append("\x0C", 1);
      return flush();
    case 0x1F:
      if (!strip) append("-", 1);
      return;
    case 0x0A:
      return lone_lf();
    case 0x0D:
      pending_ = Pending::cr;
      return;
    default:
      if (identify) show_code(code);
      return;
  }
}

bool ClassicTextRenderer::is_print_command() const {
  if (!buffered_ || piece_.size() < 3 || piece_[0] != '.') return false;
  const char command[2] = {fold_case(piece_[1]), fold_case(piece_[2])};
  return std::find(DotCommandTable.begin(), DotCommandTable.end(),
                   std::string_view(command, 2)) != DotCommandTable.end();
}

void ClassicTextRenderer::cr_lf() {
  if (is_print_command()) {
    // The line goes, with its line end.
    piece_.clear();
    buffered_ = false;
    columns_ = 0;
    return;
  }
  end_line_hard();
}

void ClassicTextRenderer::lone_cr() {
  if (options_.classic.identify_codes) {
    append("<<^M>>", 6);
    if (options_.classic.strip_soft_returns) return flush();
  }
  end_line_hard();
}

void ClassicTextRenderer::lone_lf() {
  if (options_.classic.identify_codes) {
    append("<<^J>>", 6);
    if (options_.classic.strip_soft_returns) return flush();
  }
  end_line_hard();
}

// Notes and comments -----------------------------------------------------------

void ClassicTextRenderer::paragraph_ascii(std::string_view ascii) {
  // Spaces at either end are held back: none may begin or end the
  // paragraph, and those that begin a line after a line end go with it.
  const std::size_t first = ascii.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    if (paragraph_started_ && !held_break_) held_spaces_ += ascii.size();
    return;
  }
  if (paragraph_started_ && !held_break_) held_spaces_ += first;
  const std::size_t last = ascii.find_last_not_of(' ');
  paragraph_text(ascii.substr(first, last + 1 - first), last + 1 - first);
  held_spaces_ = ascii.size() - (last + 1);
}

void ClassicTextRenderer::paragraph_text(std::string_view utf8, std::size_t columns) {
  if (!paragraph_started_ && mode_ == Mode::note) {
    emit(" ", 1);
  } else if (paragraph_started_) {
    const std::size_t spaces = std::max<std::size_t>(held_spaces_, held_break_ ? 1 : 0);
    for (std::size_t left = spaces; left > 0;) {
      const std::size_t n = std::min(left, Spaces.size());
      emit(Spaces.substr(0, n), n);
      left -= n;
    }
  }
  paragraph_started_ = true;
  held_spaces_ = 0;
  held_break_ = false;
  soft_hyphen_ = false;
  emit(utf8, columns);
}

void ClassicTextRenderer::paragraph_code(std::uint8_t byte) {
  const bool identify = options_.classic.identify_codes;
  const std::uint8_t code = byte & 0x7F;
  switch (code) {
    case 0x0D:
    case 0x0A:
      // A line end of the note is a space, but where a soft hyphen broke a
      // word: there the word is joined again.
      if (paragraph_started_ && !soft_hyphen_) held_break_ = true;
      return;
    case 0x0C:
      if (identify) break;
      if (paragraph_started_) held_break_ = true;
      return;
    case 0x09:
      if (identify) break;
      [[fallthrough]];
    case 0x0F:
      if (paragraph_started_) ++held_spaces_;
      soft_hyphen_ = false;
      return;
    case 0x1F:
      soft_hyphen_ = true;
      return;
    case 0x00:
    case 0x1E:
    case 0x7F:
      return;
    default:
      if (!identify) return;
      break;
  }
  const char shown[] = {'<', '<', '^', static_cast<char>(code + 64), '>', '>'};
  paragraph_text({shown, sizeof shown}, sizeof shown);
}

void ClassicTextRenderer::emit(std::string_view utf8, std::size_t columns) {
  if (mode_ == Mode::note) {
    notes_.append(utf8);
  } else if (columns == utf8.size()) {
    append_text(utf8);
  } else {
    append_wide(utf8, columns);
  }
}

}  // namespace kestra
