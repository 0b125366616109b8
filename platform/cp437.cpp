#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestra {
namespace {

// The PC glyphs, one cell wide each. Byte 0 shows as a blank, as on the PC.
constexpr std::array<std::string_view, 256> glyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•",  // 00
    "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 08
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",  // 10
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 18
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 20
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30
    "8", "9", ":", ";", "<", "=", ">", "?",  // 38
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 58
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70
    "x", "y", "z", "{", "|", "}", "~", "⌂",  // 78
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",  // 80
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 88
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",  // 90
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 98
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",  // A0
    "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A8
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",  // B0
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B8
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",  // C0
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C8
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",  // D0
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D8
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ",  // E0
    "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E8
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈",  // F0
    "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // F8
};

// Stand-ins for terminals that cannot show UTF-8: letters lose their
// accents, box lines become + - = |, shades and blocks #.
constexpr std::string_view AsciiLow = " @@****.#o#**%%*><|!PS_|^v><L-^v";
// Indexed by byte - 128: byte 130, é in the table above, takes index 2, the e of "Cue".
constexpr std::string_view AsciiHigh =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>###|++++++|+++++"
    "++++-++++++++=+++++++++++++#####"
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";
// These lengths keep the indexing in cp437_ascii within bounds; two swapped characters would still
// compile.
static_assert(AsciiLow.size() == 32 && AsciiHigh.size() == 128);

// Decodes the first character without checking it, so the input must start with a whole, valid
// UTF-8 sequence, as the glyphs do. For é, bytes C3 A9, the two-byte branch joins 3 << 6 and 29
// hex to E9 hex.
char32_t decode_one(std::string_view utf8) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0) return (char32_t{b(0) & 0x1Fu} << 6) | (b(1) & 0x3Fu);
  if (b(0) < 0xF0)
    return (char32_t{b(0) & 0x0Fu} << 12) | (char32_t{b(1) & 0x3Fu} << 6) | (b(2) & 0x3Fu);
  return (char32_t{b(0) & 0x07u} << 18) | (char32_t{b(1) & 0x3Fu} << 12) |
         (char32_t{b(2) & 0x3Fu} << 6) | (b(3) & 0x3Fu);
}

// (code point, byte) for 128..255, sorted by code point.
using Reverse = std::array<std::pair<char32_t, std::uint8_t>, 128>;
Reverse make_reverse() {
  Reverse r{};
  for (int i = 0; i < 128; ++i)
    r[i] = {decode_one(glyphs[128 + i]), static_cast<std::uint8_t>(128 + i)};
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

std::string_view cp437_utf8(std::uint8_t byte) { return glyphs[byte]; }

char cp437_ascii(std::uint8_t byte) {
  if (byte < 32) return AsciiLow[byte];
  if (byte < 127) return static_cast<char>(byte);
  if (byte == 127) return '^';
  return AsciiHigh[byte - 128];
}

// Finds only bytes 128 to 255: 'A' or ☺ gives nothing, while U+00A0 gives 255.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point) {
  static const Reverse reverse = make_reverse();
  // Pairs compare by code point, then by byte. Stored bytes start at 128, so probing with byte 0
  // lands on the entry for the code point if there is one, and otherwise on the next higher entry
  // or the end.
  auto it = std::lower_bound(reverse.begin(), reverse.end(), std::pair{code_point, std::uint8_t{0}});
  if (it == reverse.end() || it->first != code_point) return std::nullopt;
  return it->second;
}

}  // namespace kestra
