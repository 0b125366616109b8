#include "to_wordstar/soften.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
inline bool is_stop_byte(std::uint8_t b) { return b == cr || b == lf || b == 0; }

// Index of the first stop byte in p[0, n), or n. Sixteen bytes at a time
// where SSE2 is there, then eight: the lowest flagged byte of the
// zero-byte test is exact, and that is the only one we read.
std::size_t first_stop_byte(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8(static_cast<char>(cr));
  const __m128i lfs = _mm_set1_epi8(static_cast<char>(lf));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs)),
                                       _mm_cmpeq_epi8(v, zero));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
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
    if (is_stop_byte(p[i])) return i;
  return n;
}

struct PlainLine {
  std::size_t length;  // bytes of the line
  std::size_t taken;   // bytes read_line would consume for it
};

// The next line, when the bytes in hand alone show what read_line would
// return and it holds only bytes that are stored as they are: up to 254
// bytes ended by a CR whose follower is in hand too, or 255 bytes, none of
// them 0x00. An LF is stored, and so is a CR right after it (the line goes
// on), as read_line stores them; text from WordStar, whose soft returns
// end in LF, keeps to this path. With `lf_ends_line` an LF ends the line
// instead. Anything else is left to read_line itself.
std::optional<PlainLine> plain_line(std::span<const std::uint8_t> bytes, bool lf_ends_line) {
  const std::uint8_t* const p = bytes.data();
  const std::size_t limit = std::min(bytes.size(), LineLimit);
  std::size_t i = 0;
  for (;;) {
    const std::size_t k = i + first_stop_byte(p + i, limit - i);
    if (k == LineLimit) return PlainLine{k, k};
    if (k == limit || p[k] == 0) return std::nullopt;
    if (p[k] == cr) {
      if (k + 1 == bytes.size()) return std::nullopt;
      return PlainLine{k, p[k + 1] == lf ? k + 2 : k + 1};
    }
    if (lf_ends_line) return PlainLine{k, k + 1};
    // A stored LF, and a CR straight after it stored too; whether one
    // follows must be in hand.
    i = k + 1;
    if (i == LineLimit) return PlainLine{i, i};
    if (i == bytes.size()) return std::nullopt;
    if (p[i] == cr && ++i == LineLimit) return PlainLine{i, i};
  }
}

// read_line's rules with LF as a line end of its own: CR, LF and CR LF
// each end a line, 0x00 is dropped, a line holds at most LineLimit bytes.
// Only for what plain_line leaves, so byte by byte.
void read_line_ending_at_lf(InputStream& in, std::string& line) {
  line.clear();
  while (!in.at_end()) {
    const std::uint8_t b = in.read_char();
    if (b == 0) continue;
    if (b == lf) return;
    if (b == cr) {
      if (!in.at_end() && in.available().front() == lf) in.consume(1);
      return;
    }
    line.push_back(static_cast<char>(b));
    if (line.size() == LineLimit) return;
  }
}

bool begins_break_line(char first) {
  return first == ' ' || first == '\t' || first == '.';
}

class Softener {
 public:
  Softener(OutputStream& out, MarkSink& marks) : out_(out), marks_(marks) {}

  // One piece as read_line returned it. It may point into the input's
  // buffer, so the input must not move on before convert() has written it.
  void convert(std::string_view piece) {
    SoftenState& s = state_;
    s.tail_piece = piece.size() < LineLimit && s.full_piece;
    s.full_piece = piece.size() == LineLimit;
    std::size_t n = piece.size();
    while (n > 0 && piece[n - 1] == space) --n;
    text_ = piece.substr(0, n);
    if (n == 0 || begins_break_line(piece[0]))
      write_break_line();
    else
      write_body_line();
  }

  void finish() {
    if (state_.line_end_pending) out_.write_line(hard_line_end);
    out_.write_byte(end_marker);
  }

 private:
  // The trimmed piece and its one space; nothing for an empty one.
  void write_text() {
    if (text_.empty()) return;
    out_.write_text(text_);
    out_.write_byte(space);
  }
  void write_line() {
    write_text();
    out_.write_text(hard_line_end);
  }

  void write_break_line() {
    SoftenState& s = state_;
    if (s.tail_piece) {
      write_line();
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
      write_text();
      return;
    }
    write_line();
    marks_.print_text("H");
  }

  void write_body_line() {
    SoftenState& s = state_;
    if (s.full_piece) {
      // A pending line end is dropped: the long line runs on from the body
      // line before it, which already ends with a space.
      marks_.print_text("*");
      write_text();
      s.line_end_pending = false;
      return;
    }
    if (s.line_end_pending) {
      out_.write_text(soft_line_end);
      marks_.print_text("s");
    }
    if (s.tail_piece) {
      write_line();
      s.line_end_pending = false;
      marks_.print_text("H");
      return;
    }
    write_text();
    s.line_end_pending = true;
  }

  OutputStream& out_;
  MarkSink& marks_;
  SoftenState state_;
  std::string_view text_;  // the piece without its trailing spaces
};

}  // namespace

void soften_file(InputStream& in, OutputStream& out, MarkSink& marks) {
  soften_file(in, out, SoftenOptions{}, marks);
}

void soften_file(InputStream& in, OutputStream& out, const SoftenOptions& options,
                 MarkSink& marks) {
  // Most lines are taken straight from the block in hand; read_line takes
  // the rest, so its rules for LF, 0x00 and the ends of blocks stay in one
  // place.
  Softener softener(out, marks);
  std::string line;  // a piece that read_line had to collect
  while (!in.at_end()) {
    const std::span<const std::uint8_t> bytes = in.available();
    if (const auto plain = plain_line(bytes, options.lf_ends_line)) {
      softener.convert({reinterpret_cast<const char*>(bytes.data()), plain->length});
      in.consume(plain->taken);
    } else {
      if (options.lf_ends_line)
        read_line_ending_at_lf(in, line);
      else
        line = in.read_line();
      softener.convert(line);
    }
  }
  softener.finish();
}

}  // namespace kestra
