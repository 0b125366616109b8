#pragma once
// Telling well-formed UTF-8 from other bytes, for detection and for
// reading UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestra {

// The length of the UTF-8 character that begins `bytes` (2 to 4), or 0 if
// none does: overlong forms, surrogates and values past 10FFFFh are not
// characters. `incomplete` is set when the bytes end before it can be told.
inline std::size_t utf8_character_length(std::span<const std::uint8_t> bytes, bool& incomplete) {
  const std::uint8_t lead = bytes[0];
  std::size_t length;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= bytes.size()) {
      incomplete = true;
      return 0;
    }
    const std::uint8_t b = bytes[k];
    if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
  }
  return length;
}

}  // namespace kestra
