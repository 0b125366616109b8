#include "from_wordstar/markdown_text.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestra::markdown {

namespace {

constexpr char32_t Replacement = 0xFFFD;

constexpr bool is_ascii_punct(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

constexpr std::array<CharClass, 128> AsciiClass = [] {
  std::array<CharClass, 128> t{};
  for (char32_t c = 0; c < 128; ++c) {
    t[c] = c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' ? CharClass::space
           : is_ascii_punct(c)                                          ? CharClass::punct
                                                                        : CharClass::other;
  }
  return t;
}();

// Latin-1 from U+00A1 to U+00BF: punctuation (P), letters and numbers (O),
// symbols (S, punctuation only since CommonMark 0.31).
constexpr std::string_view Latin1Signs = "PSSSSSPSSOPSOSSSSOOSOPPSOOPOOOP";
static_assert(Latin1Signs.size() == 0xBF - 0xA1 + 1);

constexpr bool is_unicode_space(char32_t c) {
  return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Characters that always need a backslash in literal text, and `&`, which
// needs one where it begins a reference.
constexpr std::array<bool, 256> Special = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("\\*_~`[]<&")) t[c] = true;
  return t;
}();

// Block markers at the start of a line: headings, quotes, list items,
// table rows and delimiter rows, setext underlines.
constexpr bool starts_block(char c) {
  return c == '#' || c == '>' || c == '-' || c == '+' || c == '|' || c == '=' || c == ':';
}

constexpr bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class Reference { no, yes, undecided };

// `&` then `#` or not, 1 to 32 letters or digits, `;`: every entity and
// numeric reference a reader decodes has this shape.
Reference starts_reference(std::string_view text) {
  std::size_t i = 1;
  if (i < text.size() && text[i] == '#') ++i;
  const std::size_t from = i;
  while (i < text.size() && i - from < 32 && is_ascii_alnum(text[i])) ++i;
  // At the end of what is in hand, even after 32, a `;` may come next.
  if (i == text.size()) return Reference::undecided;
  return i > from && text[i] == ';' ? Reference::yes : Reference::no;
}

// The bytes a backslash may go before, as found sixteen or thirty-two at
// a time: `[ \\ ] ^ _ `` are one range there (`^` is looked at again, and
// stays).
constexpr bool maybe_special(unsigned char c) { return Special[c] || c == '^'; }

// Copies the bytes of p[0, n) up to the first that may need a backslash,
// and returns how many that is (n if none). It may copy more of them to o,
// never past o + n.
std::size_t plain_prefix_bytes(const char* p, std::size_t n, char* o) {
  std::size_t k = 0;
  while (k < n && !maybe_special(static_cast<unsigned char>(p[k]))) {
    o[k] = p[k];
    ++k;
  }
  return k;
}

#if defined(__SSE2__)
inline unsigned maybe_special_16(__m128i v) {
  const __m128i range = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('[' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('`' + 1)));
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(range, _mm_cmpeq_epi8(v, _mm_set1_epi8('*'))),
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('~')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

std::size_t plain_prefix_16(const char* p, std::size_t n, char* o) {
  if (n < 16) return plain_prefix_bytes(p, n, o);
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), v);
    if (const unsigned mask = maybe_special_16(v); mask != 0) {
      return k + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
  if (k == n) return n;
  // Fewer than sixteen left: the last sixteen are looked at and copied
  // again, those before k being the same bytes already copied.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n - 16), v);
  const unsigned mask = maybe_special_16(v) >> (k - (n - 16));
  return mask == 0 ? n : k + static_cast<std::size_t>(std::countr_zero(mask));
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KESTRA_MARKDOWN_AVX2 1
// Thirty-two at a time by two table look-ups, one for each half of the
// byte: a bit for each row of the ASCII table (2x to 7x) where a special
// byte stands, set in the low half's table for the columns it stands in.
__attribute__((target("avx2"))) inline unsigned maybe_special_32(__m256i v) {
  const __m256i by_low = _mm256_setr_epi8(8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 4, 6, 4, 20, 4,  //
                                          8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 4, 6, 4, 20, 4);
  const __m256i by_high = _mm256_setr_epi8(0, 0, 1, 2, 0, 4, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 0, 1, 2, 0, 4, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_shuffle_epi8(by_low, _mm256_and_si256(v, nibble));
  const __m256i high =
      _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
  return ~static_cast<unsigned>(_mm256_movemask_epi8(none));
}

__attribute__((target("avx2"))) std::size_t plain_prefix_32(const char* p, std::size_t n,
                                                             char* o) {
  if (n < 32) return plain_prefix_16(p, n, o);
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + k), v);
    if (const unsigned mask = maybe_special_32(v); mask != 0) {
      return k + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
  if (k == n) return n;
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + n - 32));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + n - 32), v);
  const unsigned mask = maybe_special_32(v) >> (k - (n - 32));
  return mask == 0 ? n : k + static_cast<std::size_t>(std::countr_zero(mask));
}
#endif

#if defined(KESTRA_MARKDOWN_AVX2)
// Chosen once, as the program starts: a local static would be tested for
// being set on every call.
const bool Wide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// The widest of these the processor has.
std::size_t plain_prefix(const char* p, std::size_t n, char* o) {
#if defined(KESTRA_MARKDOWN_AVX2)
  if (Wide) return plain_prefix_32(p, n, o);
#endif
#if defined(__SSE2__)
  return plain_prefix_16(p, n, o);
#else
  return plain_prefix_bytes(p, n, o);
#endif
}

// Literal text is escaped in pieces of at most this many bytes: each may
// double, and the SIMD copies need sixteen to spare.
constexpr std::size_t PieceBytes = (MaxRoom - 16) / 2;

// The start of the code point whose last byte is text[end - 1].
std::size_t last_start(std::string_view text, std::size_t end) {
  std::size_t i = end - 1;
  for (int back = 0; back < 3 && i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
       ++back) {
    --i;
  }
  std::size_t length = 0;
  first_code_point(text.substr(i, end - i), length);
  return i + length == end ? i : end - 1;
}

}  // namespace

CharClass class_of(char32_t c) {
  if (c < 0x80) return AsciiClass[c];
  if (is_unicode_space(c)) return CharClass::space;
  if (c < 0xA0) return CharClass::other;
  if (c <= 0xBF) {
    switch (Latin1Signs[c - 0xA1]) {
      case 'P': return CharClass::punct;
      case 'O': return CharClass::other;
      default: return CharClass::either;
    }
  }
  if (c <= 0x2AF) return c == 0xD7 || c == 0xF7 ? CharClass::either : CharClass::other;
  if (c >= 0x300 && c <= 0x36F) return CharClass::other;  // combining marks
  if (c >= 0x370 && c <= 0x52F) {                          // Greek, Cyrillic
    if (c == 0x37E || c == 0x387) return CharClass::punct;
    if (c == 0x375 || c == 0x384 || c == 0x385 || c == 0x3F6 || c == 0x482) {
      return CharClass::either;
    }
    return CharClass::other;
  }
  if (c >= 0x2010 && c <= 0x2027) return CharClass::punct;  // dashes, quotes, bullets
  if (c >= 0x2030 && c <= 0x205E) {
    return c == 0x2044 || c == 0x2052 ? CharClass::either : CharClass::punct;
  }
  if (c >= 0x2070 && c <= 0x208F) {  // superscript and subscript digits and signs
    const char32_t low = c & 0xF;
    if (low >= 0xA && low <= 0xC) return CharClass::either;
    if (low == 0xD || low == 0xE) return CharClass::punct;
    return CharClass::other;
  }
  return CharClass::either;
}

char32_t first_code_point(std::string_view text, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t n = 0;
  char32_t c = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    c = b0 & 0x07;
  } else {
    return Replacement;
  }
  if (text.size() < n) return Replacement;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return Replacement;
    c = c << 6 | (b & 0x3F);
  }
  length = n;
  return c;
}

CharClass first_class(std::string_view text) {
  const auto b = static_cast<unsigned char>(text[0]);
  if (b < 0x80) return AsciiClass[b];
  std::size_t length = 0;
  return class_of(first_code_point(text, length));
}

CharClass last_class(std::string_view text) {
  const auto b = static_cast<unsigned char>(text.back());
  if (b < 0x80) return AsciiClass[b];
  std::size_t length = 0;
  return class_of(first_code_point(text.substr(last_start(text, text.size())), length));
}

std::size_t leading_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (AsciiClass[b] != CharClass::space) break;
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (class_of(first_code_point(text.substr(i), length)) != CharClass::space) break;
    i += length;
  }
  return i;
}

std::size_t trailing_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto b = static_cast<unsigned char>(text[end - 1]);
    if (b < 0x80) {
      if (AsciiClass[b] != CharClass::space) break;
      --end;
      continue;
    }
    const std::size_t start = last_start(text, end);
    std::size_t length = 0;
    if (class_of(first_code_point(text.substr(start, end - start), length)) != CharClass::space) {
      break;
    }
    end = start;
  }
  return end;
}

std::size_t escape_literal(std::string_view text, std::size_t end, bool complete,
                           EscapeState& state, Buffer& out) {
  std::size_t i = 0;
  // Most lines begin with a letter, which starts no block: the line is
  // then past its head at once.
  if (state.head == LineHead::start && state.after_reference == AfterReference::no && end != 0 &&
      ((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z')) {
    state.head = LineHead::body;
  }
  // The line's first characters, one at a time until the line is past
  // anything that could make it a block.
  while (i < end &&
         (state.head != LineHead::body || state.after_reference != AfterReference::no)) {
    const char c = text[i];
    if (state.after_reference != AfterReference::no) {
      const bool line_start = state.after_reference == AfterReference::at_line_start;
      state.after_reference = AfterReference::no;
      if (c == '(' || (c == ':' && line_start)) {
        out += '\\';
        out += c;
        ++i;
      }
      continue;
    }
    if (state.head == LineHead::start) {
      if (c == ' ' || c == '\t') {
        out += c;
        ++i;
        continue;
      }
      if (c >= '0' && c <= '9') {
        state.head = LineHead::digits;
        out += c;
        ++i;
        continue;
      }
      state.head = LineHead::body;
      if (starts_block(c)) {
        out += '\\';
        out += c;
        ++i;
      }
      continue;
    }
    // after digits at the line's start
    if (c >= '0' && c <= '9') {
      out += c;
      ++i;
      continue;
    }
    state.head = LineHead::body;
    if (c == '.' || c == ')') {
      out += '\\';
      out += c;
      ++i;
    }
  }
  // The rest: runs with nothing to escape copied whole, a byte at a time
  // only where one may need a backslash. Each byte may become two; the
  // room for that is asked a piece at a time, as much as a buffer gives.
  const char* const p = text.data();
  while (i < end) {
    const std::size_t stop = end - i > PieceBytes ? i + PieceBytes : end;
    char* o = out.room(2 * (stop - i) + 16);
    while (i < stop) {
      const std::size_t k = plain_prefix(p + i, stop - i, o);
      i += k;
      o += k;
      if (i == stop) break;
      const char c = p[i];
      if (Special[static_cast<unsigned char>(c)]) {
        if (c != '&') {
          *o++ = '\\';
        } else {
          const Reference r = starts_reference(text.substr(i));
          if (r == Reference::undecided && !complete) {
            out.commit(o);
            return i;
          }
          if (r == Reference::yes) *o++ = '\\';
        }
      }
      *o++ = c;
      ++i;
    }
    out.commit(o);
  }
  return end;
}

void append_reference(char32_t c, Buffer& out) {
  out += "&#";
  out += std::to_string(static_cast<std::uint32_t>(c));
  out += ';';
}

}  // namespace kestra::markdown
