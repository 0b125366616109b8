#pragma once
// Finding the few bytes that a converter must look at in a run of bytes it
// otherwise only copies.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestra {

// The first CR, LF or 0x00 in [p, limit), or limit: the bytes at which a
// line may end or lose a byte. Sixteen bytes at a time where SSE2 is
// there, then eight; only the lowest flagged byte is ever used, and that
// one the zero-byte test gets right.
inline const std::uint8_t* find_line_byte(const std::uint8_t* p, const std::uint8_t* limit) {
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8(0x0D);
  const __m128i lfs = _mm_set1_epi8(0x0A);
  const __m128i zero = _mm_setzero_si128();
  while (limit - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs)), _mm_cmpeq_epi8(v, zero));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t Highs = 0x8080808080808080u;
    const auto zeros = [](std::uint64_t x) { return (x - Ones) & ~x & Highs; };
    while (limit - p >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      const std::uint64_t found = zeros(v) | zeros(v ^ (Ones * 0x0D)) | zeros(v ^ (Ones * 0x0A));
      if (found != 0) return p + (std::countr_zero(found) >> 3);
      p += 8;
    }
  }
  while (p != limit && *p != 0x0D && *p != 0x0A && *p != 0x00) ++p;
  return p;
}

}  // namespace kestra
