#include "from_wordstar/markdown_flow.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestra::markdown {

namespace {

constexpr std::uint8_t bit(Mark m) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(m)); }

}  // namespace

void Flow::open_line() {
  if (empty_lines_ != 0) {
    out_.append(empty_lines_, '\n');
    empty_lines_ = 0;
  }
  line_written_ = true;
  written_ = true;
}

void Flow::put_pending() {
  out_.append(pending_);
  pending_.clear();
}

void Flow::hold_reference(std::string_view utf8, std::size_t done) {
  if (done != 0) {
    last_ = quick::last_class(utf8.substr(0, done));
    bare_ = false;
  }
  pending_.assign(utf8.substr(done));
}

void Flow::hold_space(std::string_view utf8, std::size_t end) {
  last_ = quick::last_class(utf8.substr(0, end));
  bare_ = false;
  pending_.assign(utf8.substr(end));
}

// Marks and references. What the escaping knows of the line must follow
// every write, as it would if the same bytes had come as text. (Inline
// here, as put_held(): a few bytes each, around every mark.)
inline void Flow::put(std::string_view bytes) {
  start_writing();
  out_.append(bytes);
  bare_ = false;
  escape_.after_reference = AfterReference::no;
}

inline void Flow::put_held(std::string_view held) {
  if (held.empty()) return;
  start_writing();
  if (blank(held)) [[likely]] {
    // As nearly always: spaces and tabs, which need no escaping and end
    // only what digits or a reference began.
    out_.append(held);
    if (escape_.head == LineHead::digits) escape_.head = LineHead::body;
    escape_.after_reference = AfterReference::no;
    return;
  }
  put_held_escaped(held);
}

void Flow::put_held_escaped(std::string_view held) {
  // Whitespace has nothing to escape, but it moves the line on as text
  // does: through the escaping, the state follows as if it had come with
  // the text beside it.
  escape_literal(held, held.size(), true, escape_, out_);
  // Spaces do not change what a line starts with; a no-break space does.
  if (bare_ && held.find_first_not_of(" \t") != std::string_view::npos) bare_ = false;
}

std::size_t Flow::write_literal(std::string_view text, std::size_t end, bool complete) {
  if (end == 0) return 0;
  start_writing();
  const std::size_t done = escape_literal(text, end, complete, escape_, out_);
  if (done != 0) {
    last_ = quick::last_class(text.substr(0, done));
    bare_ = false;
  }
  return done;
}

void Flow::general_text(std::string_view utf8) {
  if (drop_leading_) {
    // Four of them would make a code block.
    // Mostly none: a loop, not a search for each byte (find_first_not_of).
    std::size_t k = 0;
    while (k < utf8.size() && (utf8[k] == ' ' || utf8[k] == '\t')) ++k;
    if (k == utf8.size()) return;
    utf8.remove_prefix(k);
    drop_leading_ = false;
  }
  if (open_marks_ == wanted_) {
    settle(utf8);
    return;
  }
  // The marks change before the first character that is not a space.
  const std::size_t k = quick::leading_space(utf8);
  if (k == utf8.size()) {
    pending_.append(utf8);
    return;
  }
  // The whitespace before the marks, straight from the caller's text
  // unless more of it waited.
  std::string_view held = utf8.substr(0, k);
  if (!pending_.empty()) {
    pending_.append(held);
    held = std::string_view(pending_).substr(cut());
  }
  utf8.remove_prefix(k);
  const bool reference = change_marks(quick::first_class(utf8), false, held);
  pending_.clear();
  if (reference) {
    std::size_t length = 0;
    const char32_t c = first_code_point(utf8, length);
    start_writing();
    append_reference(c, out_);
    utf8.remove_prefix(length);
    last_ = CharClass::punct;
    escape_.head = LineHead::body;
    escape_.after_reference = AfterReference::no;
    settle(utf8);
    return;
  }
  // Nothing waits now, and the text begins with what is not whitespace.
  start_writing();
  write_settled(utf8);
}

// Text that follows pending_ with no change of marks: what is settled is
// written now, straight from the caller's text where it can be.
void Flow::settle(std::string_view text) {
  if (quick::leading_space(text) == text.size()) {
    pending_.append(text);
    return;
  }
  // What waits is whitespace, or starts with the `&` that stopped it.
  if (pending_.empty() || pending_[0] != '&') {
    // Only whitespace waited, and now it is inside the line.
    if (!pending_.empty()) {
      put_held(pending_);
      pending_.clear();
    }
    const std::size_t done = write_literal(text, quick::trailing_space(text), false);
    if (done != text.size()) pending_.assign(text.substr(done));
    return;
  }
  pending_.append(text);
  pending_.erase(0, write_literal(pending_, quick::trailing_space(pending_), false));
}

std::size_t Flow::cut() {
  if (pending_.empty()) return 0;
  const std::size_t end = quick::trailing_space(pending_);
  // Only whitespace, as nearly always, is held as it is.
  if (end != 0) write_literal(pending_, end, true);
  return end;
}

bool Flow::change_marks(CharClass next, bool line_end, std::string_view held) {
  const std::uint8_t wanted_here = line_end ? 0 : wanted_;
  const bool spaced = !held.empty();
  // Most toggles mark a word or a phrase alone: one mark opens where none
  // is open, or the only one open closes and none opens.
  // (One bit set, tested by hand: std::has_single_bit is a call to a
  // library popcount where the processor is not assumed to have one.)
  if (open_count_ == 0 && wanted_here != 0 && (wanted_here & (wanted_here - 1)) == 0) {
    Written w{static_cast<Mark>(std::countr_zero(wanted_here)), false};
    plan_opening_alone(last_, spaced, w, next);
    put_held(held);
    put(opener_text(w));
    open_[0] = w;
    open_count_ = 1;
    open_marks_ = wanted_here;
    return false;
  }
  if (open_count_ == 1 && wanted_here == 0) {
    const Written w = open_[0];
    const bool reference = !plan_closing_alone(last_, w, spaced, next);
    put(closer_text(w));
    // Lines never end in spaces.
    if (line_end) held = held.substr(0, held.find_last_not_of(" \t") + 1);
    put_held(held);
    open_count_ = 0;
    open_marks_ = 0;
    return reference;
  }
  // The outermost open mark no longer wanted closes with every mark inside
  // it; those still wanted open again, inside the ones that stay.
  std::size_t keep = 0;
  std::uint8_t kept = 0;
  while (keep < open_count_ && (wanted_here & bit(open_[keep].mark)) != 0) kept |= bit(open_[keep++].mark);
  std::array<Written, MarkCount> closing;
  std::size_t closing_count = 0;
  for (std::size_t i = open_count_; i-- > keep;) closing[closing_count++] = open_[i];

  std::array<Written, MarkCount> opening;
  std::size_t opening_count = 0;
  const std::uint8_t to_open = wanted_here & ~kept;
  for (std::size_t m = 0; to_open != 0 && m < MarkCount; ++m) {
    const auto mark = static_cast<Mark>(m);
    if ((to_open & bit(mark)) == 0) continue;
    // In the order the marks became wanted.
    std::size_t at = opening_count++;
    for (; at > 0 && wanted_since_[static_cast<std::size_t>(opening[at - 1].mark)] > wanted_since_[m]; --at) {
      opening[at] = opening[at - 1];
    }
    opening[at] = {mark, false};
  }

  const std::span<const Written> closers(closing.data(), closing_count);
  const std::span<Written> openers(opening.data(), opening_count);
  bool reference = false;
  if ((closing_count != 0 || opening_count != 0) &&
      !plan_marks(last_, closers, spaced, openers, next)) {
    reference = true;
    plan_marks(last_, closers, spaced, openers, CharClass::punct);
  }

  for (const Written& w : closers) put(closer_text(w));
  // Lines never end in spaces.
  if (line_end) held = held.substr(0, held.find_last_not_of(" \t") + 1);
  put_held(held);
  for (const Written& w : openers) put(opener_text(w));
  open_count_ = keep;
  open_marks_ = kept;
  for (const Written& w : openers) {
    open_[open_count_++] = w;
    open_marks_ |= bit(w.mark);
  }
  return reference;
}

void Flow::reference(unsigned n) {
  drop_leading_ = false;
  const std::string_view held = std::string_view(pending_).substr(cut());
  if (open_marks_ != wanted_) {
    change_marks(CharClass::punct, false, held);
  } else {
    put_held(held);
  }
  pending_.clear();
  const bool line_start = bare_;
  put("[^" + std::to_string(n) + "]");
  escape_.after_reference = line_start ? AfterReference::at_line_start : AfterReference::inside_line;
  escape_.head = LineHead::body;
  last_ = CharClass::punct;
}

void Flow::close_open() {
  if (open_count_ == 0 && blank_pending()) {
    // Nothing to close, and spaces at a line's end are never written.
    pending_.clear();
  } else {
    change_marks(CharClass::space, true, std::string_view(pending_).substr(cut()));
    pending_.clear();
  }
}

void Flow::begin_definition(unsigned n) {
  put("[^" + std::to_string(n) + "]:");
  // The space after the colon is held like any other, so a note with no
  // text leaves no space at the line's end.
  pending_ = " ";
  drop_leading_ = true;
  escape_ = {};
  bare_ = true;
  last_ = CharClass::punct;
}

FlowState Flow::state() const {
  FlowState s = *this;
  for (std::size_t k = s.open_count_; k < MarkCount; ++k) s.open_[k] = {};
  std::array<std::uint32_t, MarkCount> order{};
  for (std::size_t m = 0; m < MarkCount; ++m) {
    if ((wanted_ >> m & 1) == 0) continue;
    for (std::size_t other = 0; other < MarkCount; ++other)
      if ((wanted_ >> other & 1) != 0 && wanted_since_[other] <= wanted_since_[m]) ++order[m];
  }
  s.wanted_since_ = order;
  s.sequence_ = 0;
  return s;
}

void Flow::finish() {
  close_line();
  if (line_written_) out_ += '\n';
  line_written_ = false;
  empty_lines_ = 0;
  toggles_ = 0;
  wanted_ = 0;
  wanted_since_ = {};
}

}  // namespace kestra::markdown
