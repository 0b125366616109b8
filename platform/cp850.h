#pragma once
// Code page 850, the multilingual DOS code page that WordStar's fonts name
// beside code page 437: the same as 437 below 80h, other letters in place
// of most of the line-drawing and Greek characters above.
#include <cstdint>
#include <string_view>

namespace kestra {

// The character of `byte` as UTF-8; below 80h the glyphs of code page 437.
std::string_view cp850_utf8(std::uint8_t byte);

}  // namespace kestra
