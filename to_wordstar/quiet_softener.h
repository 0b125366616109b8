#pragma once
// Writes the pieces of plain text as WordStar, as the softener with marks
// does but without the marks, and with no branch on the kind of line.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_scan.h"
#include "platform/streams.h"
#include "to_wordstar/extended_pieces.h"
#include "to_wordstar/piece_reader.h"

namespace kestra::soften {

inline constexpr std::uint8_t Space = ' ';
inline constexpr std::uint8_t EndMarker = 0x1A;
inline constexpr std::uint8_t ExtendedLeadIn = 0x1B;
inline constexpr std::uint8_t ExtendedTrailer = 0x1C;
inline constexpr std::string_view HardLineEnd{"\x0D\x0A", 2};

inline bool begins_break_line(std::uint8_t first) { return first == ' ' || first == '\t' || first == '.'; }

inline void put2(std::uint8_t* to, std::uint8_t a, std::uint8_t b) {
  to[0] = a;
  to[1] = b;
}

// The bytes from 80h of a piece of at most LineLimit bytes, a bit each in
// four words. Up to 63 bytes past it are read.
struct HighBytes {
  std::uint64_t words[4] = {};
  bool any = false;

  HighBytes() = default;
  HighBytes(const std::uint8_t* bytes, std::size_t n) {
    std::uint64_t all = 0;
    for (std::size_t i = 0; i < n; i += 64) all |= words[i / 64] = high_bits(bytes + i, n - i);
    any = all != 0;
  }
  std::size_t count() const {
    return bits_set(words[0]) + bits_set(words[1]) + bits_set(words[2]) + bits_set(words[3]);
  }
  // Whether the n bytes take less than LineLimit as written, each from 80h
  // as three; most pieces are too short to need the count.
  bool fit(std::size_t n) const { return n * 3 < LineLimit || n + count() * 2 < LineLimit; }
};

// The n bytes of a piece with each byte from 80h (those of `high`) as 1Bh,
// itself, 1Ch; the runs between them in whole vector pieces. Up to 32
// bytes past the piece are read.
inline std::uint8_t* put_extended_text(std::uint8_t* to, const std::uint8_t* bytes, std::size_t n,
                                const HighBytes& high) {
  std::size_t from = 0;
  // Most runs are short: two vector pieces move them without a loop.
  const auto run_to = [&](std::size_t end) {
    copy16(to, bytes + from);
    copy16(to + 16, bytes + from + 16);
    for (std::size_t i = from + 32; i < end; i += 16) copy16(to + (i - from), bytes + i);
    to += end - from;
  };
  for (std::size_t k = 0; k * 64 < n; ++k) {
    for (std::uint64_t bits = high.words[k]; bits != 0; bits &= bits - 1) {
      const std::size_t at = k * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      run_to(at);
      to[0] = ExtendedLeadIn;
      to[1] = bytes[at];
      to[2] = ExtendedTrailer;
      to += 3;
      from = at + 1;
    }
  }
  run_to(n);
  return to;
}

// A piece's text as written: its bytes (those from 80h as 1Bh, itself, 1Ch
// where `high` has any), then the space that a piece of text ends with.
// After no text the space is stored anyway, with no branch, and left for
// what comes next to overwrite. The output's lines a little further on are
// asked for as they are reached.
inline std::uint8_t* put_piece_text(std::uint8_t* to, const std::uint8_t* bytes, std::size_t n,
                                    const HighBytes& high) {
  prefetch_lines_for_write(to);
  if (high.any) {
    to = put_extended_text(to, bytes, n, high);
  } else {
    copy_in_pieces(to, bytes, n);
    to += n;
  }
  *to = Space;
  return to + (n != 0 ? 1 : 0);
}

// Writes pieces as the softener with marks does, without the marks: each
// part of a piece's output is stored whether it is wanted or not and kept
// by how far the output moves, so that the kind of line costs no branch.
class QuietSoftener {
 public:
  explicit QuietSoftener(OutputStream& out) : out_(out) {}

  // A piece, whether its line goes on in the next, and its bytes from 80h
  // to be written as triples (none: the classic rules; the piece then
  // takes no more than LineLimit bytes as written). LineSlack bytes around
  // it may be read. Inlined into each reader of pieces, whose loop it is
  // the body of.
  [[gnu::always_inline]] void convert(const std::uint8_t* bytes, std::size_t size, bool full,
                                      const HighBytes& high) {
    std::uint8_t* to = out_.window();
    std::size_t n = size;
    if (n != 0 && bytes[n - 1] == Space) n -= trailing_spaces(bytes + n, n);
    const bool break_line = n == 0 || begins_break_line(bytes[0]);
    const bool tail = !full && after_full_;
    // A pending line end: hard before a break line, soft before a body
    // line, and dropped before a full body piece (the long line runs on
    // from the line before it). None is pending after a full piece.
    put2(to, break_line ? Cr : 0x8D, Lf);
    to += line_end_pending_ && (break_line || !full) ? 2 : 0;
    to = put_piece_text(to, bytes, n, high);
    put2(to, Cr, Lf);
    to += !full && (break_line || tail) ? 2 : 0;
    line_end_pending_ = !break_line && !full && !tail;
    after_full_ = full;
    // Handed over piece by piece, as the softener with marks hands its
    // pieces over: a block is written, or fails, at the same piece. A
    // piece stores no more than the window holds: a line end, its bytes
    // and a space, a line end, and the vector pieces past them.
    out_.commit(to);
  }

  void finish() {
    if (line_end_pending_) out_.write_line(HardLineEnd);
    out_.write_byte(EndMarker);
  }

 private:
  OutputStream& out_;
  // The last body line was written without its line end; the next piece
  // decides whether that end is soft or hard.
  bool line_end_pending_ = false;
  // The piece before filled its room: its line goes on in this one.
  bool after_full_ = false;
};

}  // namespace kestra::soften
