#include "batch/utf8.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/channel_places.h"
#include "platform/cp437.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"
#include "platform/streams.h"

namespace kestra {

namespace {

// Code page 437's byte for each character of the Basic Multilingual Plane
// (where its glyphs all are), 0 where it has none. Looked up once for the
// glyphs' own characters, so that it says what cp437_from_unicode says.
const std::uint8_t* bmp_table() {
  static std::uint8_t table[0x10000];
  static const bool made = [] {
    for (int b = 128; b < 256; ++b) {
      const std::string_view glyph = cp437_utf8(static_cast<std::uint8_t>(b));
      const auto u = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(glyph[i])); };
      // The glyph's first character.
      char32_t code = u(0);
      if (code >= 0xE0 && glyph.size() >= 3)
        code = ((code & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
      else if (code >= 0xC0 && glyph.size() >= 2)
        code = ((code & 0x1F) << 6) | (u(1) & 0x3F);
      if (code >= 0x80 && code < 0x10000)
        if (const auto byte = cp437_from_unicode(code)) table[code] = *byte;
    }
    return true;
  }();
  (void)made;
  return table;
}

std::uint8_t cp437_byte(char32_t c) {
  if (c < 0x10000) return bmp_table()[c];
  return cp437_from_unicode(c).value_or(0);
}

#if defined(__x86_64__) || defined(__i386__)
#define KESTRA_UTF8_AVX2 1
// The line ends of n bytes, 32 at a time: each CR, and each LF that no CR
// comes just before (the byte before the first is `before`).
__attribute__((target("avx2"))) std::uint64_t line_ends_avx2(const std::uint8_t* bytes, std::size_t n,
                                                            std::size_t& done) {
  std::uint64_t ends = 0;
  std::size_t i = 0;
  const __m256i crs = _mm256_set1_epi8('\r');
  const __m256i lfs = _mm256_set1_epi8('\n');
  while (n - i > 32) {
    // Each lane counts 0 or 1 a turn: summed before it can overflow.
    __m256i counts = _mm256_setzero_si256();
    for (int turn = 0; turn < 255 && n - i > 32; ++turn, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 1));
      const __m256i cr_alone = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lfs), _mm256_cmpeq_epi8(v, crs));
      counts = _mm256_sub_epi8(counts, _mm256_or_si256(cr_alone, _mm256_cmpeq_epi8(v, lfs)));
    }
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    ends += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
            static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
            static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
            static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
  }
  done = i;
  return ends;
}

bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

}  // namespace

std::string Utf8Problem::describe() const {
  char text[96];
  const auto l = static_cast<unsigned long long>(line);
  const auto c = static_cast<unsigned long long>(column);
  switch (kind) {
    case unmapped:
      std::snprintf(text, sizeof text, "line %llu, column %llu: U+%04X is not in code page 437", l,
                    c, static_cast<unsigned>(code_point));
      break;
    case invalid:
      std::snprintf(text, sizeof text, "line %llu, column %llu: not UTF-8 (byte 0x%02X)", l, c,
                    static_cast<unsigned>(byte));
      break;
    case cut_short:
      std::snprintf(text, sizeof text, "line %llu, column %llu: not UTF-8 (the input ends inside a character)", l, c);
      break;
  }
  return text;
}

// Lines and columns from what was written: a character is one byte there
// (the byte order mark none), and the line ends are the input's own.
void Utf8ToCp437::count(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return;
  // A line ends at each CR, and at each LF that no CR comes just before.
  std::uint64_t ends = 0;
  std::size_t i = 0;
  if (after_cr_ && bytes[0] == '\n') i = 1;
#if defined(KESTRA_UTF8_AVX2)
  if (has_avx2()) {
    std::size_t done = 0;
    ends += line_ends_avx2(bytes + i, n - i, done);
    i += done;
  }
#endif
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  while (n - i > 16) {
    // Each lane counts 0 or 1 a turn: summed before it can overflow.
    __m128i counts = _mm_setzero_si128();
    for (int turn = 0; turn < 255 && n - i > 16; ++turn, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
      const __m128i cr = _mm_cmpeq_epi8(v, crs);
      const __m128i lf_alone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lfs), cr);
      // CR not followed by LF, or LF: the LF of a CR LF counts for both.
      counts = _mm_sub_epi8(counts, _mm_or_si128(lf_alone, _mm_cmpeq_epi8(v, lfs)));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    ends += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < n; ++i) {
    if (bytes[i] == '\n') ++ends;
    else if (bytes[i] == '\r' && (i + 1 == n || bytes[i + 1] != '\n')) ++ends;
  }
  line_ += ends;
  // The characters after the last line end; a triple's middle byte, the
  // one from 80h, stands for two more bytes than characters.
  std::size_t last = n;
  while (last > 0 && bytes[last - 1] != '\r' && bytes[last - 1] != '\n') --last;
  std::size_t after = n - last;
  if (triples_)
    for (std::size_t k = last; k < n; ++k) after -= bytes[k] >= 0x80 ? 2 : 0;
  column_ = last == 0 ? column_ + after : after;
  after_cr_ = bytes[n - 1] == '\r';
}

void Utf8ToCp437::put_high(std::uint8_t byte, std::uint8_t*& out) {
  if (!triples_) {
    *out++ = byte;
    return;
  }
  out[0] = 0x1B;
  out[1] = byte;
  out[2] = 0x1C;
  out += 3;
  ++triples_written_;
}

bool Utf8ToCp437::character(char32_t c, std::uint8_t*& out) {
  const bool first = first_;
  first_ = false;
  if (c < 0x80) {
    *out++ = static_cast<std::uint8_t>(c);
  } else if (first && c == 0xFEFF) {
    // The byte order mark some editors put first: no text.
  } else if (const std::uint8_t byte = cp437_byte(c); byte != 0) {
    put_high(byte, out);
  } else {
    problem_ = Utf8Problem{Utf8Problem::unmapped, 0, 0, c, 0};
    stopped_ = true;
    return false;
  }
  return true;
}

bool Utf8ToCp437::broken(std::uint8_t byte) {
  problem_ = Utf8Problem{Utf8Problem::invalid, 0, 0, 0, byte};
  stopped_ = true;
  return false;
}

bool Utf8ToCp437::step(std::uint8_t b, std::uint8_t*& out) {
  if (wanted_ > 0) {
    if ((b & 0xC0) != 0x80) return broken(b);
    bits_ = (bits_ << 6) | (b & 0x3Fu);
    if (--wanted_ > 0) return true;
    // Overlong forms, the surrogates and what lies past U+10FFFF are no
    // characters.
    if (bits_ < least_ || (bits_ >= 0xD800 && bits_ <= 0xDFFF) || bits_ > 0x10FFFF)
      return broken(b);
    return character(bits_, out);
  }
  if (b < 0x80) return character(b, out);
  if (b >= 0xC2 && b <= 0xDF) {
    wanted_ = 1, bits_ = b & 0x1Fu, least_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    wanted_ = 2, bits_ = b & 0x0Fu, least_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    wanted_ = 3, bits_ = b & 0x07u, least_ = 0x10000;
  } else {
    return broken(b);
  }
  return true;
}

namespace {

// The characters from `p` on that need no care: ASCII, and whole
// characters of two or three bytes that code page 437 has, as nearly all
// are. Written to `out` (alone or as triples); where it stops: the end, or
// a byte that the caller takes one at a time, which tells what is wrong
// with it. Kept in registers of its own, apart from the decoder's state,
// so that each character costs only its own few steps.
template <bool Triples>
const std::uint8_t* plain_run(const std::uint8_t* p, const std::uint8_t* const end,
                              std::uint8_t*& out, const std::uint8_t* const table,
                              std::uint64_t& triples) {
  std::uint8_t* o = out;
  std::uint64_t t = 0;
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
  };
  for (;;) {
#if defined(__SSE2__)
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Stored whole: what lies past the run is written over next.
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
#endif
    while (p != end && *p < 0x80) *o++ = *p++;
    if (p == end) break;
  beyond_ascii:
    const std::uint8_t b = *p;
    if (b >= 0xC2 && b <= 0xDF) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) break;
      const std::uint8_t byte = table[(char32_t{b & 0x1Fu} << 6) | (p[1] & 0x3Fu)];
      if (byte == 0) break;
      put(byte);
      p += 2;
      // Such letters often come two together: the next taken at once,
      // which the branch predictor learns, rather than found again by a
      // vector test that it cannot.
      if (p != end && *p >= 0x80) goto beyond_ascii;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) break;
      const char32_t c = (char32_t{b & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
      // Overlong forms and the surrogates: told byte by byte.
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) break;
      const std::uint8_t byte = table[c];
      if (byte == 0) break;
      put(byte);
      p += 3;
    } else {
      break;
    }
  }
  out = o;
  triples += t;
  return p;
}

}  // namespace

std::size_t Utf8ToCp437::convert(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
  if (stopped_) return 0;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  std::uint8_t* o = out;
  // Where the characters written so far leave the lines and columns; at a
  // problem, where it stands.
  const auto done = [&] {
    const auto n = static_cast<std::size_t>(o - out);
    count(out, n);
    written_ += n;
    if (stopped_) {
      problem_.line = line_;
      problem_.column = column_ + 1;
    }
    return n;
  };
  // The first character, which may be the byte order mark, the slow way.
  while (first_ && p != end)
    if (!step(*p++, o)) return done();
  const std::uint8_t* const table = bmp_table();
  while (p != end) {
    if (wanted_ == 0) {
      p = triples_ ? plain_run<true>(p, end, o, table, triples_written_)
                   : plain_run<false>(p, end, o, table, triples_written_);
      if (p == end) break;
    }
    // What the quick way leaves: a character cut by the end of the bytes,
    // or a problem.
    if (!step(*p++, o)) return done();
  }
  return done();
}

bool Utf8ToCp437::feed(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + room(bytes.size()));
  const std::size_t n = convert(bytes, reinterpret_cast<std::uint8_t*>(out.data()) + at);
  out.resize(at + n);
  return !stopped_;
}

bool Utf8ToCp437::finish() {
  if (stopped_) return false;
  if (wanted_ == 0) return true;
  problem_ = Utf8Problem{Utf8Problem::cut_short, line_, column_ + 1, 0, 0};
  stopped_ = true;
  return false;
}

std::size_t Utf8ToCp437::end_of_text(std::uint8_t* out) const {
  if (!triples_) return 0;
  const std::uint64_t bare = written_ - 2 * triples_written_;
  out[0] = bare % RecordSize == 0 ? 0x1A : 0x00;
  return 1;
}

std::unique_ptr<HostFile> spool_as_cp437(HostFile& in, Spool& spool, Utf8Problem& problem,
                                         bool triples) {
  constexpr std::size_t BlockSize = 256 * 1024;
  Utf8ToCp437 decoder(triples);
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize);
  // Handed to the spool as it is, which may give another back.
  const std::size_t room = decoder.room(BlockSize);
  OutputBlock text = new_output_block(room);
  for (;;) {
    const IoResult r = in.read({block.get(), BlockSize});
    if (r.error != 0) fail(read_failure_code(r.error), place::ReadRecord, r.error);
    const std::size_t n =
        decoder.convert({block.get(), r.bytes}, reinterpret_cast<std::uint8_t*>(text.bytes.get()));
    if (decoder.stopped()) {
      problem = decoder.problem();
      return nullptr;
    }
    spool.write(text, n);
    if (r.bytes < BlockSize) break;
  }
  if (!decoder.finish()) {
    problem = decoder.problem();
    return nullptr;
  }
  std::uint8_t end[1];
  const std::size_t n = decoder.end_of_text(end);
  if (n != 0) spool.write({reinterpret_cast<const char*>(end), n});
  return spool.rewound();
}

}  // namespace kestra
