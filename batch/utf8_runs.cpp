#include "batch/utf8_runs.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/byte_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTRA_RUNS_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestra {
namespace {

// The line ends among `n` bytes (1 to 64) just copied whose CRs and LFs
// are the bits of `cr` and `lf`: each CR, and each LF that no CR comes just
// before, the set bits of two words told by count(a, b). `after_cr` tells
// whether the byte before them was a CR, and is left telling whether their
// last one is.
template <class Count>
[[gnu::always_inline]] inline std::uint64_t line_ends(std::uint64_t cr, std::uint64_t lf, unsigned n,
                                                      bool& after_cr, Count count) {
  const std::uint64_t cr_before = cr << 1 | std::uint64_t{after_cr};
  after_cr = (cr >> (n - 1) & 1) != 0;
  return count(cr, lf & ~cr_before);
}

[[gnu::always_inline]] inline void ascii_byte(std::uint8_t b, std::uint8_t*& o, std::uint64_t& lines,
                                              bool& after_cr) {
  lines += b == '\r' || (b == '\n' && !after_cr) ? 1 : 0;
  after_cr = b == '\r';
  *o++ = b;
}

// The characters from 80h from `p` on that need no care: whole characters
// of two or three bytes that code page 437 has, as nearly all are, written
// to `o` (alone or as triples), `t` counting the triples. False where a
// byte is to be taken one at a time, which tells what is wrong with it;
// `p` is then at that byte.
template <bool Triples>
[[gnu::always_inline]] inline bool plain_characters(const std::uint8_t*& p, const std::uint8_t* const end,
                                                    std::uint8_t*& o, const std::uint8_t* const table,
                                                    std::uint64_t& t, bool& after_cr) {
  const auto put = [&](std::uint8_t byte) {
    if constexpr (Triples) {
      o[0] = 0x1B;
      o[1] = byte;
      o[2] = 0x1C;
      o += 3;
      ++t;
    } else {
      *o++ = byte;
    }
    after_cr = false;
  };
  // Such letters often come two together: the next taken at once, which
  // the branch predictor learns, rather than found again by a vector test
  // that it cannot.
  do {
    const std::uint8_t b = *p;
    if (b >= 0xC2 && b <= 0xDF) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      const std::uint8_t byte = table[(char32_t{b & 0x1Fu} << 6) | (p[1] & 0x3Fu)];
      if (byte == 0) return false;
      put(byte);
      p += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
      const char32_t c = (char32_t{b & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
      // Overlong forms and the surrogates: told byte by byte.
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return false;
      const std::uint8_t byte = table[c];
      if (byte == 0) return false;
      put(byte);
      p += 3;
    } else {
      return false;
    }
  } while (p != end && *p >= 0x80);
  return true;
}

// Each way's run: ASCII copied as it is in whole vector pieces, stored
// whole (what lies past the run is written over next), and the characters
// of plain_characters, until the end or a byte that the decoder takes one
// at a time. Kept in registers of its own, apart from the decoder's state,
// so that each character costs only its own few steps.

template <bool Triples>
const std::uint8_t* run_bytes(const std::uint8_t* p, const std::uint8_t* const end,
                              const std::uint8_t* const table, RunState& state) {
  std::uint8_t* o = state.out;
  std::uint64_t t = 0, lines = 0;
  bool after_cr = state.after_cr;
  for (;;) {
    while (p != end && *p < 0x80) ascii_byte(*p++, o, lines, after_cr);
    if (p == end || !plain_characters<Triples>(p, end, o, table, t, after_cr)) break;
  }
  state = {o, state.triples + t, state.lines + lines, after_cr};
  return p;
}

#if defined(__SSE2__)
// 16 bytes from p copied to o, their line ends counted; false at a byte
// from 80h among them, p and o then moved to it.
template <class Count>
[[gnu::always_inline]] inline bool ascii16(const std::uint8_t*& p, std::uint8_t*& o, std::uint64_t& lines,
                                           bool& after_cr, Count count) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
  const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
  const auto cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
  const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
  if (high != 0) {
    const auto k = static_cast<unsigned>(std::countr_zero(high));
    const unsigned before = (1u << k) - 1;
    if (k != 0) lines += line_ends(cr & before, lf & before, k, after_cr, count);
    p += k;
    o += k;
    return false;
  }
  if ((cr | lf) != 0) lines += line_ends(cr, lf, 16, after_cr, count);
  else after_cr = false;
  p += 16;
  o += 16;
  return true;
}

// The line ends of the n bytes from `bytes`, counted as line_ends counts
// them, 16 bytes at a time.
inline std::uint64_t line_ends_sse2(const std::uint8_t* bytes, std::size_t n, bool& after_cr) {
  if (n == 0) return 0;
  std::uint64_t ends = 0;
  // Counted here: each LF, and each CR that no LF comes just after, the
  // last one too; so an LF that a CR before these bytes comes just before
  // is not counted.
  std::size_t i = after_cr && bytes[0] == '\n' ? 1 : 0;
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  while (n - i > 16) {
    // Each lane counts 0 or 1 a turn: summed before it can overflow.
    __m128i counts = _mm_setzero_si128();
    for (int turn = 0; turn < 255 && n - i > 16; ++turn, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
      const __m128i cr_alone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lfs), _mm_cmpeq_epi8(v, crs));
      counts = _mm_sub_epi8(counts, _mm_or_si128(cr_alone, _mm_cmpeq_epi8(v, lfs)));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    ends += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  for (; i < n; ++i) {
    if (bytes[i] == '\n') ++ends;
    else if (bytes[i] == '\r' && (i + 1 == n || bytes[i + 1] != '\n')) ++ends;
  }
  after_cr = bytes[n - 1] == '\r';
  return ends;
}

// 16 bytes at a time, its line ends counted after it on what it wrote,
// still in the nearest cache: without the instruction that counts the
// bits of a word, quicker than in its pieces.
template <bool Triples>
const std::uint8_t* run_sse2(const std::uint8_t* p, const std::uint8_t* const end,
                             const std::uint8_t* const table, RunState& state) {
  std::uint8_t* o = state.out;
  std::uint64_t t = 0;
  bool after_cr = false;  // told by the count after it
  for (;;) {
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      if (const auto high = static_cast<unsigned>(_mm_movemask_epi8(v)); high != 0) {
        const auto k = static_cast<unsigned>(std::countr_zero(high));
        p += k;
        o += k;
        goto beyond_ascii;
      }
      p += 16;
      o += 16;
    }
    while (p != end && *p < 0x80) *o++ = *p++;
    if (p == end) break;
  beyond_ascii:
    if (!plain_characters<Triples>(p, end, o, table, t, after_cr)) break;
  }
  bool cr = state.after_cr;
  const std::uint64_t lines = line_ends_sse2(state.out, static_cast<std::size_t>(o - state.out), cr);
  state = {o, state.triples + t, state.lines + lines, cr};
  return p;
}
#endif

#if defined(KESTRA_RUNS_AVX2)
#define KESTRA_AVX2 __attribute__((target("avx2,popcnt")))

// How far ahead of the writing its lines are asked for; measured.
constexpr std::size_t PrefetchAhead = 2048;

KESTRA_AVX2 inline std::uint64_t bits64(__m256i a, __m256i b) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(a)) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(b))} << 32;
}

// The same 64 bytes at a time, which the runs between most characters
// beyond ASCII are not much longer than.
template <bool Triples>
KESTRA_AVX2 const std::uint8_t* run_avx2(const std::uint8_t* p, const std::uint8_t* const end,
                                         const std::uint8_t* const table, RunState& state) {
  std::uint8_t* o = state.out;
  std::uint64_t t = 0, lines = 0;
  bool after_cr = state.after_cr;
  // Inlined here, where the instruction is there.
  const auto count = [](std::uint64_t a, std::uint64_t b) {
    return static_cast<unsigned>(std::popcount(a) + std::popcount(b));
  };
  const __m256i crs = _mm256_set1_epi8('\r');
  const __m256i lfs = _mm256_set1_epi8('\n');
  for (;;) {
    while (end - p >= 64) {
      // The output lies in a block that the conversion's thread has just
      // read: each line of it is asked for well before it is written.
      prefetch_for_write(o, PrefetchAhead);
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), b);
      const std::uint64_t high = bits64(a, b);
      const std::uint64_t cr = bits64(_mm256_cmpeq_epi8(a, crs), _mm256_cmpeq_epi8(b, crs));
      const std::uint64_t lf = bits64(_mm256_cmpeq_epi8(a, lfs), _mm256_cmpeq_epi8(b, lfs));
      if (high != 0) {
        const auto k = static_cast<unsigned>(std::countr_zero(high));
        const std::uint64_t before = (std::uint64_t{1} << k) - 1;
        if (k != 0) lines += line_ends(cr & before, lf & before, k, after_cr, count);
        p += k;
        o += k;
        goto beyond_ascii;
      }
      lines += line_ends(cr, lf, 64, after_cr, count);
      p += 64;
      o += 64;
    }
    while (end - p >= 16)
      if (!ascii16(p, o, lines, after_cr, count)) goto beyond_ascii;
    while (p != end && *p < 0x80) ascii_byte(*p++, o, lines, after_cr);
    if (p == end) break;
  beyond_ascii:
    if (!plain_characters<Triples>(p, end, o, table, t, after_cr)) break;
  }
  state = {o, state.triples + t, state.lines + lines, after_cr};
  return p;
}
#endif

const Utf8Way Ways[] = {
    {"byte by byte", &run_bytes<false>, &run_bytes<true>},
#if defined(__SSE2__)
    {"SSE2", &run_sse2<false>, &run_sse2<true>},
#endif
#if defined(KESTRA_RUNS_AVX2)
    {"AVX2", &run_avx2<false>, &run_avx2<true>},
#endif
};

}  // namespace

std::span<const Utf8Way> utf8_ways() {
  static const std::size_t n = [] {
    std::size_t ways = std::size(Ways);
#if defined(KESTRA_RUNS_AVX2)
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt")) --ways;
#endif
    return ways;
  }();
  return {Ways, n};
}

}  // namespace kestra
