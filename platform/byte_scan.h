#pragma once
// Finding the few bytes that a converter must look at in a block it
// otherwise only copies, and copying the runs between them.
//
// The block scans set one bit a byte in 64-bit words: bit i of word k is
// for byte 64 k + i. They run 32 bytes at a time where the processor has
// AVX2 (chosen when the program starts), else 16 at a time with SSE2, else
// byte by byte.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestra {

// How many words a block scan of n bytes fills.
constexpr std::size_t scan_words(std::size_t n) { return (n + 63) / 64; }

// The bytes at which a line may end or lose a byte: CR, LF and 0x00.
void mark_line_bytes(const std::uint8_t* bytes, std::size_t n, std::uint64_t* words);

// The bytes that WordStar's text does not hold as they are: those below
// 0x20 and from 0x80 to 0x9F, that is those with neither bit 5 nor bit 6
// set. The others are text, to be copied with bit 7 cleared.
void mark_control_bytes(const std::uint8_t* bytes, std::size_t n, std::uint64_t* words);

// The block scans of this build that the processor can run, the widest
// last; the two above use the widest. For the tests, which hold them all
// to the byte-by-byte one.
using Scan = void (*)(const std::uint8_t* bytes, std::size_t n, std::uint64_t* words);
struct ByteScan {
  const char* name;
  Scan line_bytes;
  Scan control_bytes;
};
std::span<const ByteScan> byte_scans();

// The marked bytes of one block, found one after the other. The scan
// runs a piece at a time (4 KiB), just ahead of the bytes asked about,
// while they are still in the nearest cache; finding the next marked byte
// is then a count of zero bits, not a look at bytes.
class BlockMarks {
 public:
  explicit BlockMarks(Scan scan) : scan_(scan) {}

  // A new block of n bytes; nothing of it marked yet. The bytes must stay
  // as they are while they are asked about.
  void reset(const std::uint8_t* bytes, std::size_t n);

  // For a caller that walks the words itself: word k marked, and the
  // piece it lies in; how many words are marked now. Bit i of word k is
  // for byte 64 k + i, the end (byte n) is marked, and the two words past
  // the end's are empty. The words stay where words() shows them until
  // the next reset.
  std::size_t mark_through(std::size_t k) {
    if (k >= marked_) mark_more(k + 1);
    return marked_;
  }
  const std::uint64_t* words() const { return words_.data(); }

  // The first marked byte at or after `at` (at most n), or n when none is
  // left: the end counts as marked. Asked in order, as a converter goes
  // through its block, it mostly looks only at the word it looked at last.
  std::size_t next(std::size_t at) {
    std::size_t k = at / 64;
    if (k != word_at_) load(k);
    std::uint64_t bits = word_ & (~std::uint64_t{0} << (at % 64));
    while (bits == 0) {
      load(++k);
      bits = word_;
    }
    return k * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }

 private:
  void load(std::size_t k) {
    if (k >= marked_) mark_more(k + 1);
    word_at_ = k;
    word_ = words_[k];
  }
  // Marks pieces until the first `words` words are there, or the block.
  void mark_more(std::size_t words);

  Scan scan_;
  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t marked_ = 0;  // words made
  std::vector<std::uint64_t> words_;
  // The word looked at last.
  std::size_t word_at_ = SIZE_MAX;
  std::uint64_t word_ = 0;
};

// The first CR, LF or 0x00 in [p, limit), or limit. For a single search
// where no block scan was made.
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
  while (p != limit && *p != 0x0D && *p != 0x0A && *p != 0x00) ++p;
  return p;
}

// How many of the n bytes before `end` are spaces, counted from the end.
// Reads the 16 bytes before `end` even when n is smaller.
inline std::size_t trailing_spaces(const std::uint8_t* end, std::size_t n) {
  std::size_t count = 0;
#if defined(__SSE2__)
  const __m128i spaces = _mm_set1_epi8(' ');
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - count - 16));
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces))) & 0xFFFF;
    // The spaces above the highest other byte; the bit below the mask keeps
    // the word from being zero, so no branch is needed for 16 spaces.
    const unsigned run = static_cast<unsigned>(__builtin_clz((others << 16) | 0x8000));
    count += run;
    if (run < 16 || count >= n) break;
  }
#else
  while (count < n && end[-1 - static_cast<std::ptrdiff_t>(count)] == ' ') ++count;
#endif
  return count < n ? count : n;
}

// Fewer than sixteen bytes, by moves of fixed size.
inline void copy_short(const char* from, std::size_t n, char* to) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

#if defined(__SSE2__)
// One 16-byte piece, as it is or with bit 7 of every byte cleared.
inline void copy16(std::uint8_t* to, const std::uint8_t* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}
inline void copy16_clearing_bit_7(std::uint8_t* to, const std::uint8_t* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), _mm_set1_epi8(0x7F)));
}
#endif

// Copies n bytes in whole 16-byte pieces: at least 128 bytes, so that a
// line of up to that length takes no branch on its length. Up to 128 bytes
// past n in both places must be there to be read and written.
inline void copy_in_pieces(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
#if defined(__SSE2__)
  std::size_t i = 0;
  do {
    // Written out: the compiler keeps a loop of eight as a loop at -O2.
    copy16(to + i, from + i);
    copy16(to + i + 16, from + i + 16);
    copy16(to + i + 32, from + i + 32);
    copy16(to + i + 48, from + i + 48);
    copy16(to + i + 64, from + i + 64);
    copy16(to + i + 80, from + i + 80);
    copy16(to + i + 96, from + i + 96);
    copy16(to + i + 112, from + i + 112);
    i += 128;
  } while (i < n);
#else
  std::memcpy(to, from, n);
#endif
}

// How far ahead of its writing an output's lines are asked for; measured
// (2 KiB took as long on the command line and up to 8% longer in the
// interactive program).
inline constexpr std::size_t WritePrefetchAhead = 4096;

// Asks for the cache line `ahead` bytes past `p` as one about to be
// written. An output block comes back from the thread that wrote it to the
// file, whose core still holds its lines: asked for well ahead, they are
// here by the time the conversion stores into them, instead of one store
// after another waiting for the other core to let go. The address may lie
// past the block (it is only asked for, never touched); processors that
// lack the instruction take it as no operation.
inline void prefetch_for_write(const void* p, std::size_t ahead = WritePrefetchAhead) {
  const auto* const at = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + ahead);
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetchw %0" : : "m"(*at));
#else
  __builtin_prefetch(at, 1);
#endif
}

// The two lines a page past `p`, for a writer that asks once a piece: as
// fast as its pieces, which most often take a line or two, fill them.
inline void prefetch_lines_for_write(const void* p) {
  prefetch_for_write(p);
  prefetch_for_write(p, WritePrefetchAhead + 64);
}

// The same with bit 7 of every byte cleared, 64 bytes at least, then 64
// at a time: up to 64 bytes past n in both places must be there.
inline void copy_clearing_bit_7(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
#if defined(__SSE2__)
  std::size_t i = 0;
  do {
    copy16_clearing_bit_7(to + i, from + i);
    copy16_clearing_bit_7(to + i + 16, from + i + 16);
    copy16_clearing_bit_7(to + i + 32, from + i + 32);
    copy16_clearing_bit_7(to + i + 48, from + i + 48);
    i += 64;
  } while (i < n);
#else
  for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<std::uint8_t>(from[i] & 0x7F);
#endif
}

}  // namespace kestra
