#include "support/ws5_fixtures.h"

#include <stdexcept>

namespace kestra::test {

using namespace std::string_literals;

std::string ws5_header(std::uint8_t version, std::string_view driver, std::uint32_t style) {
  if (driver.size() > 9) throw std::invalid_argument("a driver name has at most 9 bytes");
  std::string h;
  h += "\x1D"s;                     // 0: the sequence's start
  h += "\x7D\x00"s;                 // 1-2: count 125: the header is 128 bytes
  h += "\x00"s;                     // 3: type 00h, the header
  h += static_cast<char>(version);  // 4: the release in BCD
  h += driver;                      // 5-13: the printer driver, zero-terminated
  h.append(9 - driver.size(), '\0');
  h += "\x00\x00"s;                 // 14-15: reserved
  h += static_cast<char>(style & 0xFF);          // 16-19: the style library's offset,
  h += static_cast<char>((style >> 8) & 0xFF);   //        the low word first,
  h += static_cast<char>((style >> 16) & 0xFF);  //        each word low byte first
  h += static_cast<char>((style >> 24) & 0xFF);
  h.append(105, '\0');              // 20-124: reserved
  h += "\x7D\x00\x1D"s;             // 125-127: the count again, the end
  return h;
}

std::string ws5(std::string_view text) { return ws5_header(0x55, "PS") + std::string(text); }

std::string sequence(std::uint8_t type, std::string_view payload) {
  const std::size_t count = payload.size() + 4;
  if (count > 0xFFFF) throw std::invalid_argument("a payload of at most 65531 bytes");
  const std::string c{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
  return "\x1D"s + c + static_cast<char>(type) + std::string(payload) + c + "\x1D"s;
}

std::string note_payload(std::string_view text, std::uint16_t tag) {
  return "\x01\x00"s                                                           // line count
         + std::string{static_cast<char>(tag & 0xFF), static_cast<char>(tag >> 8)}  // tag
         + "\x00"s                                                             // flag
         + std::string(text);
}

std::string letter_55() {
  std::string d = ws5_header(0x55, "HPLASER", 512);  // 0-127
  d += "Dear reader,\r\n"s;                          // 128-141: a hard return
  d += "\r\n"s;                                      // 142-143: a blank line
  // 144: a font sequence, count 16: width 12 (0C 00), height 10 (0A 00),
  // typestyle 0000h (code page 437), then the previous width, height and
  // typestyle, the last holding 1Ah and 1Dh that must not end or open anything.
  d += "\x1D\x10\x00\x02"s                    // 1Dh, count 16, type 02h (font)
       "\x0C\x00\x0A\x00\x00\x00"s            // width, height, typestyle
       "\x0C\x00\x1A\x00\x1D\x00"s            // the previous ones
       "\x10\x00\x1D"s;                       // count again, 1Dh (163 bytes so far)
  d += "The quick brown fox\xA0 jumps \x8D\n"s;  // a soft space, a soft return
  d += "over the lazy dog"s;
  // A footnote, count 31: line count 1, tag 8001h (bit 15: an inner tag
  // sequence follows), flag 0, the inner tag (a sequence of type 0Bh with
  // the payload 01 00), then its text with a hard return in it.
  d += "\x1D\x1F\x00\x03"s                    // 1Dh, count 31, type 03h (footnote)
       "\x01\x00\x01\x80\x00"s                // line count, tag 8001h, flag
       "\x1D\x06\x00\x0B\x01\x00\x06\x00\x1D"s  // the inner tag: 9 bytes
       "A foot\r\nnote."s                     // the text: 13 bytes
       "\x1F\x00\x1D"s;                       // count again, 1Dh
  d += ". Caf\x1B\x82\x1C au lait"s;          // an extended character: e-acute
  d += "\x1D\x10\x00\x04" "\x01\x00\x02\x00\x00" "An end." "\x10\x00\x1D"s;  // an endnote, count 16
  d += ", \x82gr\x82"s;                       // bare bytes with bit 7: flagged ^B (bold)
  d += "\x1D\x0D\x00\x05" "\x01\x00\x00\x00\x00" "Note" "\x0D\x00\x1D"s;  // an annotation, count 13
  d += "\x1D\x11\x00\x06" "\x01\x00\x00\x00\x00" "Secret!!" "\x11\x00\x1D"s;  // a comment, count 17
  d += ".\r\n"s;
  // A paragraph number, count 10: levels 1, counter 1, the format "1."
  d += "\x1D\x0A\x00\x0D" "\x01\x01\x00" "1." "\x00" "\x0A\x00\x1D"s;
  // A colour, count 6: colour 4, previous colour 0.
  d += "Yours,\x1D\x06\x00\x01\x04\x00\x06\x00\x1D" "\r\n"s;
  d += "\x1A"s;                               // the end of the text
  d.resize(512, '\x1A');                      // the last record filled with 1Ah
  // The style library at 512: binary data, never decoded.
  d += "\x1D\x7F\x00\x11\x1B\x82\x1CSTYLE LIBRARY\x00\x01\x02\x03\xFF\xFE\r\n"s;
  d.resize(640, '\x00');
  return d;
}

const std::string_view Letter55Text =
    "Dear reader,\n"
    "\n"
    "The quick brown fox  jumps \n"
    "over the lazy dog[1]. Café au lait[2], gr[3].\n"
    "Yours,\n"
    "\n"
    "[1] A foot note.\n"
    "[2] An end.\n"
    "[3] Note\n";

}  // namespace kestra::test
