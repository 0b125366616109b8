#pragma once
// The runs of document text the decoder takes whole: the bytes up to the
// next one that is not text, copied with bit 7 cleared and counted on the
// way. 32 bytes at a time where the processor has AVX2 (and POPCNT, which
// every such processor has), else 16 with SSE2, else byte by byte.
#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTRA_TEXT_RUNS_AVX2 1
#endif

#include "from_wordstar/decoded_sink.h"
#include "from_wordstar/decoder.h"

namespace kestra {
namespace decoding {

inline constexpr std::uint8_t SoftSpace = 0xA0;
// How much text goes to the sink at a time, cleared of bit 7 on the stack:
// at most 255 blocks of 16, so that a byte-wide count cannot overflow.
inline constexpr std::size_t RunChunk = 255 * 16;

// A run of document text taken: its length, and whether it held soft
// spaces as text. Returned in registers: a caller that read counts back
// from memory, just stored there piece by piece, would wait for them.
struct RunTaken {
  std::size_t size;
  bool soft_spaces;
};

// What a soft space is in a run of text: the end of the run, a space, or
// SoftSpaceMark.
enum class SoftSpaces { stop, space, mark };

// The leading run of document text: bytes whose low seven bits are
// printable (20h to 7Eh), written to `to` with bit 7 cleared; A0h, the soft
// space, ends the run, or is text as `Soft` says. Its printable bytes with
// bit 7 are counted in `stats` as word ends, its soft spaces as such.
template <SoftSpaces Soft>
RunTaken document_text_run(const std::uint8_t* from, std::size_t limit, char* to,
                           DecodeStats& stats) {
  std::size_t i = 0;
  std::uint64_t high = 0;
  std::uint64_t soft = 0;
  const auto one_byte = [&](std::uint8_t b) {
    high += b >> 7;
    soft += b == SoftSpace;
  };
#if defined(__SSE2__)
  const __m128i low_bits = _mm_set1_epi8(0x7F);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i stop_below = _mm_set1_epi8(0x21);
  const __m128i soft_space = _mm_set1_epi8(static_cast<char>(SoftSpace));
  // A0h cleared is 20h; with these bits too it is 7Fh.
  const __m128i mark_bits = _mm_set1_epi8(static_cast<char>(SoftSpaceMark ^ 0x20));
  const __m128i zero = _mm_setzero_si128();
  const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // Bit 7 of each byte, and the soft spaces, counted in each of the 16
  // byte lanes (a lane gains at most 1 a block, so RunChunk keeps it below 256).
  __m128i highs = zero;
  __m128i softs = zero;
  bool stopped = false;
  for (; i + 16 <= limit; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i cleared = _mm_and_si128(v, low_bits);
    const __m128i is_soft = _mm_cmpeq_epi8(v, soft_space);
    if constexpr (Soft == SoftSpaces::mark) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_or_si128(cleared, _mm_and_si128(is_soft, mark_bits)));
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), cleared);
    }
    // Cleared, 00h to 1Fh and 7Fh are those below 21h once 1 is added,
    // compared as signed bytes (7Fh becomes -128).
    __m128i stop = _mm_cmpgt_epi8(stop_below, _mm_add_epi8(cleared, one));
    if constexpr (Soft == SoftSpaces::stop) stop = _mm_or_si128(stop, is_soft);
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (stops != 0) {
      const int k = std::countr_zero(stops);
      // The bytes before the stop are counted in their lanes as well.
      const __m128i before = _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(k)));
      highs = _mm_sub_epi8(highs, _mm_and_si128(_mm_cmplt_epi8(v, zero), before));
      if constexpr (Soft != SoftSpaces::stop) softs = _mm_sub_epi8(softs, _mm_and_si128(is_soft, before));
      i += static_cast<std::size_t>(k);
      stopped = true;
      break;
    }
    // A true comparison is all ones: subtracting it adds 1.
    highs = _mm_sub_epi8(highs, _mm_cmplt_epi8(v, zero));
    if constexpr (Soft != SoftSpaces::stop) softs = _mm_sub_epi8(softs, is_soft);
  }
  const auto sum = [zero](__m128i lanes) {
    const __m128i pairs = _mm_sad_epu8(lanes, zero);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(pairs)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs, pairs)));
  };
  high += sum(highs);
  soft += sum(softs);
  if (!stopped)
#endif
    for (; i < limit; ++i) {
      const std::uint8_t b = from[i];
      const std::uint8_t c = b & 0x7F;
      if ((b & 0x60) == 0 || c == 0x7F || (Soft == SoftSpaces::stop && b == SoftSpace)) break;
      to[i] = Soft == SoftSpaces::mark && b == SoftSpace ? SoftSpaceMark : static_cast<char>(c);
      one_byte(b);
    }
  stats.word_ends += high - soft;
  stats.soft_spaces += soft;
  return {i, soft != 0};
}

#if defined(KESTRA_TEXT_RUNS_AVX2)
// The same, 32 bytes at a time; what is left when fewer remain goes to the
// loop above. The counts are bits of the byte masks: no lanes to sum at
// the end of every run, most of which are a few words long.
template <SoftSpaces Soft>
__attribute__((target("avx2,popcnt"))) RunTaken document_text_run_avx2(const std::uint8_t* from,
                                                                     std::size_t limit, char* to,
                                                                     DecodeStats& stats) {
  const __m256i low_bits = _mm256_set1_epi8(0x7F);
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i stop_below = _mm256_set1_epi8(0x21);
  const __m256i soft_space = _mm256_set1_epi8(static_cast<char>(SoftSpace));
  const __m256i mark_bits = _mm256_set1_epi8(static_cast<char>(SoftSpaceMark ^ 0x20));
  std::uint64_t high = 0;
  std::uint64_t soft = 0;
  std::size_t i = 0;
  for (; i + 32 <= limit; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i cleared = _mm256_and_si256(v, low_bits);
    const __m256i is_soft = _mm256_cmpeq_epi8(v, soft_space);
    if constexpr (Soft == SoftSpaces::mark) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                          _mm256_or_si256(cleared, _mm256_and_si256(is_soft, mark_bits)));
    } else {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), cleared);
    }
    __m256i stop = _mm256_cmpgt_epi8(stop_below, _mm256_add_epi8(cleared, one));
    if constexpr (Soft == SoftSpaces::stop) stop = _mm256_or_si256(stop, is_soft);
    const auto stops = static_cast<std::uint32_t>(_mm256_movemask_epi8(stop));
    std::uint32_t highs = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    std::uint32_t softs = 0;
    if constexpr (Soft != SoftSpaces::stop) softs = static_cast<std::uint32_t>(_mm256_movemask_epi8(is_soft));
    if (stops != 0) {
      const int k = std::countr_zero(stops);
      // Only the bytes before the stop are the run's.
      const std::uint32_t before = (std::uint32_t{1} << k) - 1;
      high += static_cast<std::uint64_t>(std::popcount(highs & before));
      soft += static_cast<std::uint64_t>(std::popcount(softs & before));
      stats.word_ends += high - soft;
      stats.soft_spaces += soft;
      return {i + static_cast<std::size_t>(k), soft != 0};
    }
    high += static_cast<std::uint64_t>(std::popcount(highs));
    soft += static_cast<std::uint64_t>(std::popcount(softs));
  }
  stats.word_ends += high - soft;
  stats.soft_spaces += soft;
  const RunTaken rest = document_text_run<Soft>(from + i, limit - i, to + i, stats);
  return {i + rest.size, soft != 0 || rest.soft_spaces};
}
#endif

// Whether this processor runs document_text_run_avx2; asked once, by each
// decoder when it is made.
bool wide_text_runs();

// The way a decoder takes its runs, chosen when it is made by the widest
// this processor allows and by what a soft space is: one call a run, no
// choice made at each.
TextRunTaker text_run_taker(bool wide, SoftSpaces soft);

}  // namespace decoding
}  // namespace kestra
