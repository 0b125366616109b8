/*
 * Makes bit maps of the bytes a converter must stop at, so that it can skip over the runs between
 * them. Each of two tests, for line bytes and for control bytes, exists byte by byte and, where
 * the build allows, in SSE2 and AVX2 form, and all forms must fill the same words. The free
 * marking functions run the widest form the processor has. BlockMarks takes a scan from its maker
 * and runs it over a block in pieces, on demand, adding a mark for the block's end; reset() must
 * come before the first question about a block.
 */
#include "platform/byte_scan.h"

#include <iterator>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTRA_SCAN_AVX2 1
#endif

namespace kestra {
namespace {

// The tests, one byte at a time, for what the wide loops leave.
bool is_line_byte(std::uint8_t b) { return b == 0x0D || b == 0x0A || b == 0x00; }
// One mask covers both ranges: 0x8D & 0x60 is 0, so it is marked, while 0x41 & 0x60 is 0x40, so it
// is text.
bool is_control_byte(std::uint8_t b) { return (b & 0x60) == 0; }

// The bytes from `from` (a multiple of 64) to n, in the words the wide
// loop has not filled.
template <bool (*Test)(std::uint8_t)>
void mark_from(const std::uint8_t* bytes, std::size_t from, std::size_t n, std::uint64_t* words) {
  for (std::size_t i = from; i < n; i += 64) {
    std::uint64_t word = 0;
    const std::size_t end = n - i < 64 ? n - i : 64;
    for (std::size_t k = 0; k < end; ++k)
      if (Test(bytes[i + k])) word |= std::uint64_t{1} << k;
    // Stored whole, not or-ed in, so the words need no clearing first. With n = 70 the second word
    // gets bits 0 to 5 from the bytes and zeros above.
    words[i / 64] = word;
  }
}

template <bool (*Test)(std::uint8_t)>
void mark_bytewise(const std::uint8_t* bytes, std::size_t n, std::uint64_t* words) {
  mark_from<Test>(bytes, 0, n, words);
}

#if defined(__SSE2__)
// 64 bytes as four 16-byte pieces.
inline __m128i load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline unsigned line_bits16(__m128i v) {
  const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x0D)),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8(0x0A))),
                                    _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  // A byte that compares equal becomes 0xFF, and movemask gathers the top bit of each byte: byte 0
  // gives bit 0, byte 15 bit 15.
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

inline unsigned control_bits16(__m128i v) {
  const __m128i text_bits = _mm_and_si128(v, _mm_set1_epi8(0x60));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text_bits, _mm_setzero_si128())));
}

template <unsigned (*Bits)(__m128i), bool (*Test)(std::uint8_t)>
void mark_sse2(const std::uint8_t* bytes, std::size_t n, std::uint64_t* words) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    // Widened to 64 bits here, since the shifts by 32 and 48 below would not fit an unsigned.
    const std::uint64_t a = Bits(load16(bytes + i));
    const std::uint64_t b = Bits(load16(bytes + i + 16));
    const std::uint64_t c = Bits(load16(bytes + i + 32));
    const std::uint64_t d = Bits(load16(bytes + i + 48));
    words[i / 64] = a | (b << 16) | (c << 32) | (d << 48);
  }
  mark_from<Test>(bytes, i, n, words);
}
#endif

#if defined(KESTRA_SCAN_AVX2)
// Lets single functions use AVX2 in a build for plainer processors; they may run only once
// has_avx2() has said yes.
#define KESTRA_AVX2 __attribute__((target("avx2")))

KESTRA_AVX2 inline __m256i load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

KESTRA_AVX2 inline std::uint32_t line_bits32(__m256i v) {
  const __m256i hits = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0D)), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x0A))),
      _mm256_cmpeq_epi8(v, _mm256_setzero_si256()));
  // The cast matters: a hit at byte 31 makes the int negative, and widened as it is it would set
  // all the upper 32 bits.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

KESTRA_AVX2 inline std::uint32_t control_bits32(__m256i v) {
  const __m256i text_bits = _mm256_and_si256(v, _mm256_set1_epi8(0x60));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(text_bits, _mm256_setzero_si256())));
}

KESTRA_AVX2 inline std::uint64_t line_bits64(const std::uint8_t* p) {
  return line_bits32(load32(p)) | (std::uint64_t{line_bits32(load32(p + 32))} << 32);
}

KESTRA_AVX2 inline std::uint64_t control_bits64(const std::uint8_t* p) {
  return control_bits32(load32(p)) | (std::uint64_t{control_bits32(load32(p + 32))} << 32);
}

KESTRA_AVX2 void mark_line_avx2(const std::uint8_t* bytes, std::size_t n,
                                                    std::uint64_t* words) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) words[i / 64] = line_bits64(bytes + i);
  mark_from<is_line_byte>(bytes, i, n, words);
}

KESTRA_AVX2 void mark_control_avx2(const std::uint8_t* bytes, std::size_t n,
                                                       std::uint64_t* words) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) words[i / 64] = control_bits64(bytes + i);
  mark_from<is_control_byte>(bytes, i, n, words);
}
#endif

bool has_avx2() {
#if defined(KESTRA_SCAN_AVX2)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// Every way this build has, the widest last; the processor may lack the
// widest.
const ByteScan Scans[] = {
    {"byte by byte", &mark_bytewise<is_line_byte>, &mark_bytewise<is_control_byte>},
#if defined(__SSE2__)
    {"SSE2", &mark_sse2<line_bits16, is_line_byte>, &mark_sse2<control_bits16, is_control_byte>},
#endif
#if defined(KESTRA_SCAN_AVX2)
    {"AVX2", &mark_line_avx2, &mark_control_avx2},
#endif
};

const ByteScan& widest() { return byte_scans().back(); }

}  // namespace

void mark_line_bytes(const std::uint8_t* bytes, std::size_t n, std::uint64_t* words) {
  // Chosen at the first call and kept, so later calls do not ask the processor again.
  static const Scan scan = widest().line_bytes;
  scan(bytes, n, words);
}

void mark_control_bytes(const std::uint8_t* bytes, std::size_t n, std::uint64_t* words) {
  static const Scan scan = widest().control_bytes;
  scan(bytes, n, words);
}

void BlockMarks::reset(const std::uint8_t* bytes, std::size_t n) {
  bytes_ = bytes;
  size_ = n;
  marked_ = 0;
  // No word has this index, so next() must load afresh and cannot answer from the last block's
  // word.
  word_at_ = SIZE_MAX;
}

void BlockMarks::mark_more(std::size_t words) {
  constexpr std::size_t PieceWords = 64;
  const std::size_t all = scan_words(size_) + 3;
  // Room for the end's mark and the two words that next() may look at
  // past it; made when first needed, kept for the next blocks.
  if (words_.size() < all) words_.resize(all);
  std::uint64_t* const w = words_.data();
  while (marked_ < words && marked_ < all) {
    const std::size_t from = marked_ * 64;
    // Only the block's last piece can be short, so every piece starts on a whole word.
    const std::size_t n = size_ - from < PieceWords * 64 ? size_ - from : PieceWords * 64;
    scan_(bytes_ + from, n, w + marked_);
    marked_ += scan_words(n);
    if (from + n == size_) {
      // The end is marked, and the words that next() may look at past it
      // are empty.
      std::memset(w + scan_words(size_), 0, 3 * sizeof *w);
      // Or-ed in, because the end may share a word with real marks: size 100 sets bit 36 of word
      // 1, size 128 bit 0 of the freshly cleared word 2. An empty block gets bit 0 of word 0, so
      // next(0) returns 0.
      w[size_ / 64] |= std::uint64_t{1} << (size_ % 64);
      marked_ = all;
    }
  }
}

std::span<const ByteScan> byte_scans() {
  std::size_t n = std::size(Scans);
  if (!has_avx2() && std::string_view(Scans[n - 1].name) == "AVX2") --n;
  return {Scans, n};
}

}  // namespace kestra
