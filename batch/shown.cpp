#include "batch/shown.h"

#include <cstdint>

namespace kestra {
namespace {

// The length of the UTF-8 character at the start of `text` and its code
// point; 0 when the bytes there are no character (a stray continuation
// byte, an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t character_at(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t first = byte(0);
  std::size_t length;
  char32_t least;
  if (first < 0x80) {
    code_point = first;
    return 1;
  } else if (first >= 0xC2 && first <= 0xDF) {
    length = 2, least = 0x80, code_point = first & 0x1Fu;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3, least = 0x800, code_point = first & 0x0Fu;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4, least = 0x10000, code_point = first & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3Fu);
  }
  if (code_point < least || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string shown_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    const std::size_t n = character_at(text, c);
    if (n == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      shown += '?';
      text.remove_prefix(n == 0 ? 1 : n);
    } else {
      shown.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return shown;
}

std::string shown_name(const std::string& path, bool is_output) {
  if (path == "-") return is_output ? "standard output" : "standard input";
  return shown_text(path);
}

}  // namespace kestra
