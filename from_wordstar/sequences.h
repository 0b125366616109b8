#pragma once
// The symmetrical sequences of release 5+ documents: 1Dh, a 16-bit count
// (low byte first), a type byte, the payload, the same count again, 1Dh.
// From the sequence's first byte, first + count is where the trailing count
// stands, so a sequence is count + 3 bytes long and is skipped by its count,
// never by looking for the next 1Dh: the payload may hold any byte. The
// file header is one such sequence, of type 00h and 128 bytes, at offset 0.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kestra {

inline constexpr std::uint8_t SequenceMark = 0x1D;
// 1Dh and the count: what must be in hand to know how long a sequence is.
inline constexpr std::size_t SequenceLead = 3;
// The count of a sequence with no payload: the type byte and the count's
// own two bytes, and the mark before them.
inline constexpr std::uint16_t SmallestCount = 4;

namespace sequence_type {
inline constexpr std::uint8_t Header = 0x00;
inline constexpr std::uint8_t Colour = 0x01;
inline constexpr std::uint8_t Font = 0x02;
inline constexpr std::uint8_t Footnote = 0x03;
inline constexpr std::uint8_t Endnote = 0x04;
inline constexpr std::uint8_t Annotation = 0x05;
inline constexpr std::uint8_t Comment = 0x06;
inline constexpr std::uint8_t ParagraphNumber = 0x0D;
}  // namespace sequence_type

// The payload of a note or a comment begins with a line count, a tag and a
// flag (five bytes); its text follows.
inline constexpr std::size_t NotePreamble = 5;

// "font", "paragraph_number", ...; "type_12h" for a type the layout does not name.
std::string sequence_name(std::uint8_t type);

// What is wrong with a sequence that cannot be skipped by its count.
enum class SequenceFault : std::uint8_t {
  none,
  past_end,        // the count runs past the end of the file (or of the note it is in)
  too_short,       // the count is below the smallest a sequence can have
  count_mismatch,  // the trailing count is not the leading one
  no_closing_mark, // the byte after the trailing count is not 1Dh
  too_deep,        // a note inside a note: sequences nest one level only
};

struct SequenceCheck {
  SequenceFault fault = SequenceFault::none;
  std::uint16_t count = 0;
  std::uint8_t type = 0;
  std::size_t length() const { return std::size_t{count} + 3; }
};

// Checks the sequence whose 1Dh is bytes[0]. `bytes` must hold everything
// the sequence may cover: all that is left of the file or of the enclosing
// payload, or at least count + 3 bytes.
SequenceCheck check_sequence(std::span<const std::uint8_t> bytes);

// A malformed sequence, as it is reported: where its 1Dh stands in the
// file, and why it was read as ordinary bytes.
struct SequenceProblem {
  std::uint64_t offset = 0;
  SequenceFault fault = SequenceFault::none;
  std::uint16_t count = 0;
  // "malformed sequence at offset 1234: its count (300) runs past the end of the file"
  std::string describe() const;
};
using ProblemSink = std::function<void(const SequenceProblem&)>;

inline constexpr std::size_t HeaderSize = 128;

struct DocumentHeader {
  std::uint8_t version = 0;    // in BCD: 55h for 5.5
  std::string release;         // "5.0", "5.5", "6.0", "7.0"; empty for any other version byte
  std::string printer_driver;  // as stored, a byte that is not printable ASCII as "?"
  std::uint32_t style_library = 0;  // its offset; 0 or past the end when there is none
};

// The header, when the file starts with one (given its first bytes, at
// least HeaderSize of them when the file has that many).
std::optional<DocumentHeader> read_header(std::span<const std::uint8_t> first_bytes);

}  // namespace kestra
