#pragma once
// Text whose bytes from 80h are code page 437 characters, each written as
// WordStar's extended character 1Bh xx 1Ch: the cutting of its lines into
// pieces, which counts the bytes written.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/streams.h"

namespace kestra {

// The first byte from 80h in [p, end), or end.
inline const std::uint8_t* find_high_byte(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const auto high = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    if (high != 0) return p + std::countr_zero(high);
    p += 16;
  }
#endif
  while (p != end && *p < 0x80) ++p;
  return p;
}

// The bytes from 80h among the 64 from p: bit i for p[i].
inline std::uint64_t high_bits64(const std::uint8_t* p) {
#if defined(__SSE2__)
  const auto bits16 = [&](std::size_t at) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)))));
  };
  return bits16(0) | bits16(16) << 16 | bits16(32) << 32 | bits16(48) << 48;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= std::uint64_t{p[i] >> 7} << i;
  return bits;
#endif
}

// The same for the first n of them (n at most 64).
inline std::uint64_t high_bits(const std::uint8_t* p, std::size_t n) {
  const std::uint64_t bits = high_bits64(p);
  return n < 64 ? bits & ((std::uint64_t{1} << n) - 1) : bits;
}

// The set bits of a word, without the instruction that not every
// processor of this build has.
inline std::size_t bits_set(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<std::size_t>((x * 0x0101010101010101u) >> 56);
}

// How many of the n bytes from `bytes` are from 80h; up to 63 bytes past
// them may be read.
inline std::size_t count_high_bytes(const std::uint8_t* bytes, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; i += 64) count += bits_set(high_bits(bytes + i, n - i));
  return count;
}

// Characters from 80h written as 1Bh xx 1Ch: the pieces that read_line
// gives are cut again so that each holds at most LineLimit bytes as
// written, a triple whole. A piece of read_line's that is not full ends
// its line as it does for the classic rules, so text without such
// characters is cut exactly as they cut it. The softener writes the
// triples as it moves a piece; a piece that needs no cutting, the most
// common, goes to it as read_line gave it, the others from the line's
// bytes kept here.
//
// Pieces go on to a Softener: convert(piece, full, extended) writes one,
// as the piece of a line that goes on in the next when `full`, with its
// bytes from 80h as triples when `extended`. It may read LineSlack bytes
// around the piece.
template <class Softener>
class ExtendedPieces {
 public:
  explicit ExtendedPieces(Softener& softener) : softener_(softener) {}

  void take(std::string_view piece) {
    if (size_ == 0) {
      const auto* const bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
      const std::size_t high = count_high_bytes(bytes, piece.size());
      if (high == 0) {
        softener_.convert(piece, piece.size() == LineLimit, false);
        return;
      }
      // A line that ends in this piece with room to spare as written.
      if (piece.size() < LineLimit && piece.size() + high * (TripleSize - 1) < LineLimit) {
        softener_.convert(piece, false, true);
        return;
      }
    }
    std::memcpy(line_ + LineSlack + size_, piece.data(), piece.size());
    size_ += piece.size();
    give_full_pieces();
    if (piece.size() < LineLimit) give_rest();
  }
  // The input ended inside a line, after a full piece of read_line's.
  // Whether bytes of a line wait here for the pieces after them; until
  // they do, take() starts with the tests that a caller may make itself.
  bool holding() const { return size_ != 0; }
  void finish() {
    if (size_ != 0) give_rest();
  }

 private:
  static constexpr std::size_t TripleSize = 3;

  // The pieces of the line so far that are known to be full: LineLimit
  // bytes as written, or as many as come before a character that would not
  // fit.
  void give_full_pieces() {
    for (;;) {
      const std::uint8_t* const bytes = line_ + LineSlack;
      std::size_t taken = 0, written = 0;
      while (taken < size_) {
        const auto high = static_cast<std::size_t>(find_high_byte(bytes + taken, bytes + size_) - bytes);
        if (written + (high - taken) >= LineLimit) {
          taken += LineLimit - written;
          written = LineLimit;
          break;
        }
        written += high - taken;
        taken = high;
        if (taken == size_ || written + TripleSize > LineLimit) break;
        written += TripleSize;
        ++taken;
      }
      if (written < LineLimit && taken == size_) break;
      give(taken, true);
    }
  }
  // The last piece of the line, which is not full.
  void give_rest() { give(size_, false); }

  void give(std::size_t count, bool full) {
    std::uint8_t* const bytes = line_ + LineSlack;
    softener_.convert({reinterpret_cast<const char*>(bytes), count}, full, true);
    std::memmove(bytes, bytes + count, size_ - count);
    size_ -= count;
  }

  Softener& softener_;
  // The line's bytes not yet given, as read (less than LineLimit of them
  // before a piece of read_line's is added), with the slack around them
  // that the softener reads.
  std::uint8_t line_[LineSlack + 2 * LineLimit + LineSlack] = {};
  std::size_t size_ = 0;
};

}  // namespace kestra
