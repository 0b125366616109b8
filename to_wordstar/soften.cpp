#include "to_wordstar/soften.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestra {
namespace {

constexpr std::string_view hard_line_end{"\x0D\x0A", 2};
constexpr std::string_view soft_line_end{"\x8D\x0A", 2};
constexpr char space = ' ';
constexpr std::uint8_t end_marker = 0x1A;
constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

// The bytes that make read_line do more than store: CR ends a line, LF may
// store a following CR, 0x00 is dropped. The end marker never shows in
// available().
inline bool is_special(std::uint8_t b) { return b == cr || b == lf; }

// Index of the first special byte in p[0, n), or n. Eight bytes at a time:
// the lowest flagged byte of the zero-byte test is exact, and that is the
// only one we read.
std::size_t first_special(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto zero_bytes = [](std::uint64_t v) {
      return (v - ones) & ~v & highs;
    };
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      const std::uint64_t m = zero_bytes(w) | zero_bytes(w ^ (ones * cr)) |
                              zero_bytes(w ^ (ones * lf));
      if (m != 0) return i + static_cast<std::size_t>(std::countr_zero(m)) / 8;
    }
  }
  for (; i < n; ++i)
    if (is_special(p[i])) return i;
  return n;
}

struct PlainLine {
  std::size_t length;  // bytes of the line
  std::size_t taken;   // bytes read_line would consume for it
};

// The next line, when the bytes in hand alone show what read_line would
// return and it holds only bytes that are stored as they are: up to 254
// ordinary bytes ended by a CR whose follower is in hand too, or 255
// ordinary bytes. Anything else is left to read_line itself.
std::optional<PlainLine> plain_line(std::span<const std::uint8_t> bytes) {
  const std::size_t limit = std::min(bytes.size(), LineLimit);
  const std::size_t k = first_special(bytes.data(), limit);
  if (k == LineLimit) return PlainLine{k, k};
  if (k == limit || bytes[k] != cr || k + 1 == bytes.size())
    return std::nullopt;
  return PlainLine{k, bytes[k + 1] == lf ? k + 2 : k + 1};
}

bool begins_break_line(char first) {
  return first == ' ' || first == '\t' || first == '.';
}

class Softener {
 public:
  Softener(OutputStream& out, MarkSink& marks) : out_(out), marks_(marks) {
    text_.reserve(LineLimit + 1);
  }

  // Takes one piece as read_line returned it. The piece may point into the
  // input's buffer: it is copied before the input moves on.
  void load(std::string_view piece) {
    SoftenState& s = state_;
    s.tail_piece = piece.size() < LineLimit && s.full_piece;
    s.full_piece = piece.size() == LineLimit;
    std::size_t n = piece.size();
    while (n > 0 && piece[n - 1] == space) --n;
    text_.assign(piece.data(), n);
    if (n > 0) text_.push_back(space);
    break_line_ = n == 0 || begins_break_line(piece[0]);
  }

  void write() {
    if (break_line_)
      write_break_line();
    else
      write_body_line();
  }

  void finish() {
    if (state_.line_end_pending) out_.write_line(hard_line_end);
    out_.write_byte(end_marker);
  }

 private:
  void write_break_line() {
    SoftenState& s = state_;
    if (s.tail_piece) {
      out_.write_line(text_);
      s.line_end_pending = false;
      marks_.print_text("H");
      return;
    }
    if (s.line_end_pending) {
      out_.write_text(hard_line_end);
      s.line_end_pending = false;
      marks_.print_text("h");
    }
    if (s.full_piece) {
      marks_.print_text("*");
      out_.write_text(text_);
      return;
    }
    out_.write_line(text_);
    marks_.print_text("H");
  }

  void write_body_line() {
    SoftenState& s = state_;
    if (s.full_piece) {
      // A pending line end is dropped: the long line runs on from the body
      // line before it, which already ends with a space.
      marks_.print_text("*");
      out_.write_text(text_);
      s.line_end_pending = false;
      return;
    }
    if (s.line_end_pending) {
      out_.write_text(soft_line_end);
      marks_.print_text("s");
    }
    if (s.tail_piece) {
      out_.write_line(text_);
      s.line_end_pending = false;
      marks_.print_text("H");
      return;
    }
    out_.write_text(text_);
    s.line_end_pending = true;
  }

  OutputStream& out_;
  MarkSink& marks_;
  SoftenState state_;
  std::string text_;  // the trimmed piece and its space; reused
  bool break_line_ = false;
};

}  // namespace

void soften_file(InputStream& in, OutputStream& out, MarkSink& marks) {
  Softener softener(out, marks);
  while (!in.at_end()) {
    const std::span<const std::uint8_t> bytes = in.available();
    if (const auto line = plain_line(bytes)) {
      softener.load({reinterpret_cast<const char*>(bytes.data()), line->length});
      in.consume(line->taken);
    } else {
      softener.load(in.read_line());
    }
    softener.write();
  }
  softener.finish();
}

}  // namespace kestra
