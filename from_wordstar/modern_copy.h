#pragma once
// Copying a run's words to where a renderer writes them, in one pass: the
// groups of blanks that hold soft spaces are settled on the way (their
// typed spaces, or one space where they hold none), so that the text is
// copied once and never built up first.
//
// The destination has room for the words as they come: the copy moves
// sixteen bytes at a time and may store past the end it returns, never
// past that room.
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "from_wordstar/decoded_sink.h"
#include "platform/byte_scan.h"

namespace kestra::modern_lines {

inline char* copy_text(const char* from, std::size_t n, char* to) {
#if defined(__SSE2__)
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    // The last sixteen, over what was copied already.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
    return to + n;
  }
#endif
  copy_short(from, n, to);
  return to + n;
}

// How many bytes from `from` on come before the first SoftSpaceMark (n if
// none), copied to `to` on the way: all of them, and maybe some after.
// `before` bytes ahead of `from` may be read too: where they make sixteen
// with the n, the last few bytes are looked at in one load, not one by one.
inline std::size_t copy_to_mark(const char* from, std::size_t n, char* to, std::size_t before) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i mark = _mm_set1_epi8(SoftSpaceMark);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, mark)));
    if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits));
  }
  if (i < n && n + before >= 16) {
    // The sixteen bytes that end where the n do, those before i left out.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
    const unsigned hits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, mark))) >> (16 - (n - i));
    copy_short(from + i, n - i, to + i);
    return hits == 0 ? n : i + static_cast<std::size_t>(std::countr_zero(hits));
  }
#else
  (void)before;
#endif
  for (; i < n && from[i] != SoftSpaceMark; ++i) to[i] = from[i];
  return i;
}

// Copies words (neither end blank) with every group of blanks that holds
// a soft space made its typed spaces, or one space; returns the end.
inline char* shape_words(const char* from, std::size_t n, char* to) {
  std::size_t i = 0;
  for (;;) {
    const std::size_t k = copy_to_mark(from + i, n - i, to, i);
    to += k;
    i += k;
    if (i == n) return to;
    // The spaces just before the soft space are copied already, and are
    // the group's; a word stands before them.
    std::size_t typed = 0;
    while (from[i - 1 - typed] == ' ') ++typed;
    std::size_t written = typed;
    for (; from[i] == ' ' || from[i] == SoftSpaceMark; ++i) typed += from[i] == ' ';
    for (const std::size_t want = typed == 0 ? 1 : typed; written < want; ++written) *to++ = ' ';
  }
}

}  // namespace kestra::modern_lines
