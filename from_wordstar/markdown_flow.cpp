#include "from_wordstar/markdown_flow.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestra::markdown {

namespace {

constexpr std::uint8_t bit(Toggle t) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(t)); }

}  // namespace

bool Flow::marks_as_wanted() const {
  std::size_t wanted_count = 0;
  for (std::uint32_t since : wanted_since_) wanted_count += since != 0;
  if (wanted_count != open_count_) return false;
  for (std::size_t i = 0; i < open_count_; ++i) {
    if (!wanted(open_[i].mark)) return false;
  }
  return true;
}

void Flow::toggle(Toggle t, bool on) {
  toggles_ = on ? toggles_ | bit(t) : toggles_ & ~bit(t);
  const Mark m = mark_of(t);
  const bool now = m == Mark::strong
                       ? (toggles_ & (bit(Toggle::bold) | bit(Toggle::double_strike))) != 0
                       : (toggles_ & bit(t)) != 0;
  std::uint32_t& since = wanted_since_[static_cast<std::size_t>(m)];
  if (now && since == 0) since = ++sequence_;
  if (!now) since = 0;
  settled_ = marks_as_wanted();
}

void Flow::start_writing() {
  if (!line_written_) {
    out_.append(empty_lines_, '\n');
    empty_lines_ = 0;
    line_written_ = true;
    written_ = true;
  }
}

void Flow::put(std::string_view bytes) {
  start_writing();
  out_.append(bytes);
  bare_ = false;
}

void Flow::put_held(std::string_view held) {
  if (held.empty()) return;
  start_writing();
  out_.append(held);
  // Spaces do not change what a line starts with; a no-break space does.
  if (held.find_first_not_of(" \t") != std::string_view::npos) bare_ = false;
}

void Flow::write_literal(std::string_view text) {
  if (text.empty()) return;
  start_writing();
  escape_literal(text, escape_, out_);
  last_ = last_class(text);
  bare_ = false;
}

void Flow::text(std::string_view utf8) {
  if (drop_leading_) {
    // Four of them would make a code block.
    const std::size_t k = utf8.find_first_not_of(" \t");
    if (k == std::string_view::npos) return;
    utf8.remove_prefix(k);
    drop_leading_ = false;
  }
  if (settled_) {
    pending_ += utf8;
    if (pending_.size() >= settle_at_) flush_settled();
    return;
  }
  // The marks change before the first character that is not a space.
  const std::size_t k = leading_space(utf8);
  pending_.append(utf8.substr(0, k));
  if (k == utf8.size()) return;
  utf8.remove_prefix(k);
  cut();
  if (change_marks(first_class(utf8), false)) {
    std::size_t length = 0;
    const char32_t c = first_code_point(utf8, length);
    start_writing();
    append_reference(c, out_);
    utf8.remove_prefix(length);
    last_ = CharClass::punct;
    escape_.head = LineHead::body;
    escape_.after_reference = AfterReference::no;
  }
  pending_.assign(utf8);
  if (pending_.size() >= settle_at_) flush_settled();
}

void Flow::cut() {
  const std::size_t end = trailing_space(pending_);
  write_literal(std::string_view(pending_).substr(0, end));
  held_.assign(pending_, end);
  pending_.clear();
  settle_at_ = SettleSize;
}

void Flow::flush_settled() {
  std::size_t end = trailing_space(pending_);
  const std::size_t from = end > EntityReach ? end - EntityReach : 0;
  const std::size_t amp = std::string_view(pending_).substr(from, end - from).rfind('&');
  if (amp != std::string_view::npos) end = from + amp;
  write_literal(std::string_view(pending_).substr(0, end));
  pending_.erase(0, end);
  // A long run of spaces stays; look again only once as much more came.
  settle_at_ = pending_.size() + SettleSize;
}

bool Flow::change_marks(CharClass next, bool line_end) {
  // The outermost open mark no longer wanted closes with every mark inside
  // it; those still wanted open again, inside the ones that stay.
  std::size_t keep = 0;
  while (!line_end && keep < open_count_ && wanted(open_[keep].mark)) ++keep;
  std::array<Written, MarkCount> closing{};
  std::size_t closing_count = 0;
  for (std::size_t i = open_count_; i-- > keep;) closing[closing_count++] = open_[i];

  std::array<Written, MarkCount> opening{};
  std::size_t opening_count = 0;
  if (!line_end) {
    for (std::size_t m = 0; m < MarkCount; ++m) {
      const auto mark = static_cast<Mark>(m);
      const bool kept = std::any_of(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(keep),
                                    [mark](const Written& w) { return w.mark == mark; });
      if (!wanted(mark) || kept) continue;
      // In the order the marks became wanted.
      std::size_t at = opening_count++;
      for (; at > 0 && wanted_since_[static_cast<std::size_t>(opening[at - 1].mark)] >
                           wanted_since_[m];
           --at) {
        opening[at] = opening[at - 1];
      }
      opening[at] = {mark, false};
    }
  }

  const std::span<const Written> closers(closing.data(), closing_count);
  const std::span<Written> openers(opening.data(), opening_count);
  const bool spaced = !held_.empty();
  bool reference = false;
  if (!plan_marks(last_, closers, spaced, openers, next)) {
    reference = true;
    plan_marks(last_, closers, spaced, openers, CharClass::punct);
  }

  for (const Written& w : closers) put(closer_text(w));
  std::string_view held = held_;
  // Lines never end in spaces.
  if (line_end) held = held.substr(0, held.find_last_not_of(" \t") + 1);
  put_held(held);
  held_.clear();
  for (const Written& w : openers) put(opener_text(w));
  open_count_ = keep;
  for (const Written& w : openers) open_[open_count_++] = w;
  settled_ = !line_end;
  return reference;
}

void Flow::reference(unsigned n) {
  drop_leading_ = false;
  cut();
  if (!settled_) {
    change_marks(CharClass::punct, false);
  } else {
    put_held(held_);
    held_.clear();
  }
  escape_.after_reference = bare_ ? AfterReference::at_line_start : AfterReference::inside_line;
  escape_.head = LineHead::body;
  put("[^" + std::to_string(n) + "]");
  last_ = CharClass::punct;
}

void Flow::close_line() {
  cut();
  change_marks(CharClass::space, true);
  open_count_ = 0;
  settled_ = marks_as_wanted();
  last_ = CharClass::space;
  escape_ = {};
  drop_leading_ = true;
  bare_ = true;
}

void Flow::end_line() {
  close_line();
  if (line_written_) {
    out_ += '\n';
  } else {
    ++empty_lines_;
  }
  line_written_ = false;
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

void Flow::finish() {
  close_line();
  if (line_written_) out_ += '\n';
  line_written_ = false;
  empty_lines_ = 0;
  toggles_ = 0;
  wanted_since_ = {};
  settled_ = true;
}

}  // namespace kestra::markdown
