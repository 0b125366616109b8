#pragma once
// The DOS code page of the bytes that are read as characters: the byte of
// an extended character, and every byte of a text file beyond ASCII.
#include <cstdint>
#include <string_view>

#include "platform/cp437.h"
#include "platform/cp850.h"

namespace kestra {

enum class CodePage : std::uint8_t { cp437, cp850 };

// The character as UTF-8. Bytes below 20h are the PC's glyphs (as a
// WordStar extended character holds them), never control codes.
inline std::string_view code_page_utf8(CodePage page, std::uint8_t byte) {
  return page == CodePage::cp850 ? cp850_utf8(byte) : cp437_utf8(byte);
}

}  // namespace kestra
