#include "platform/cp850.h"

#include <array>

#include "platform/cp437.h"

namespace kestra {
namespace {

// 80h to FFh. F0h is the soft hyphen and FFh the no-break space, both as
// the characters they are (U+00AD, U+00A0).
constexpr std::array<std::string_view, 128> UpperHalf = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",  // 80
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 88
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",  // 90
    "ÿ", "Ö", "Ü", "ø", "£", "Ø", "×", "ƒ",  // 98
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",  // A0
    "¿", "®", "¬", "½", "¼", "¡", "«", "»",  // A8
    "░", "▒", "▓", "│", "┤", "Á", "Â", "À",  // B0
    "©", "╣", "║", "╗", "╝", "¢", "¥", "┐",  // B8
    "└", "┴", "┬", "├", "─", "┼", "ã", "Ã",  // C0
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "¤",  // C8
    "ð", "Ð", "Ê", "Ë", "È", "ı", "Í", "Î",  // D0
    "Ï", "┘", "┌", "█", "▄", "¦", "Ì", "▀",  // D8
    "Ó", "ß", "Ô", "Ò", "õ", "Õ", "µ", "þ",  // E0
    "Þ", "Ú", "Û", "Ù", "ý", "Ý", "¯", "´",  // E8
    "\u00AD", "±", "‗", "¾", "¶", "§", "÷", "¸",  // F0
    "°", "¨", "·", "¹", "³", "²", "■", "\u00A0",  // F8
};

}  // namespace

std::string_view cp850_utf8(std::uint8_t byte) {
  return byte < 0x80 ? cp437_utf8(byte) : UpperHalf[byte - 0x80];
}

}  // namespace kestra
