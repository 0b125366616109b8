#pragma once
// Release 5+ documents built from the layout, for the tests: no real one
// exists here. Each piece says what its bytes are.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestra::test {

// The 128-byte header: version in BCD (55h for 5.5), the printer driver's
// name (up to 9 bytes), the style library's offset.
std::string ws5_header(std::uint8_t version, std::string_view driver,
                       std::uint32_t style_library = 0);

// A release 5.5 document for printer driver PS: the header, then `text`.
std::string ws5(std::string_view text);

// A whole sequence: 1Dh, the count (payload + 4, low byte first), the type,
// the payload, the count again, 1Dh.
std::string sequence(std::uint8_t type, std::string_view payload);

// The payload of a footnote, endnote, annotation or comment: a line count
// (1), a tag (the note's number), a flag (0), then the text.
std::string note_payload(std::string_view text, std::uint16_t tag = 1);

// A small release 5.5 letter for printer driver HPLASER, written out byte
// by byte: fonts, a colour, an extended character, a footnote with a tag,
// an endnote, an annotation, a comment, a paragraph number, a soft return,
// soft spaces, and a style library after its text.
std::string letter_55();

// What letter_55() reads as, under the default options, LF line ends.
extern const std::string_view Letter55Text;

}  // namespace kestra::test
