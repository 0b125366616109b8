#pragma once
// Code page 437, the PC's character set: every byte the screen holds is shown
// with its glyph, control codes and 127 included. Only glyphs that take one
// cell on a terminal are used; where the terminal is not UTF-8 each byte has
// a plain ASCII stand-in instead.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestra {

// The glyph of `byte` as UTF-8.
std::string_view cp437_utf8(std::uint8_t byte);

// A printable ASCII character that looks roughly like the glyph.
char cp437_ascii(std::uint8_t byte);

// The byte 128..255 whose glyph is the character `code_point`, so that a
// typed "é" becomes 0x82. Code points below 128 are ASCII and not looked up;
// glyphs of the control codes (a typed "♥") give none, so nothing typed
// turns into a control key.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);

}  // namespace kestra
