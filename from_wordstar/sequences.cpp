/*
 * Recognises symmetrical sequences and the file header in raw bytes, and words the names and
 * faults reported for them. check_sequence works from the leading count to the closing mark and
 * returns the first fault it meets; read_header compares fixed bytes instead and needs no earlier
 * check. Both read 16-bit values through word_at, which tests no bounds, so each checks the size
 * beforehand.
 */
#include "from_wordstar/sequences.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace kestra {
namespace {

constexpr std::array<std::string_view, 0x18> TypeNames = {
    "header",          "colour",         "font",           "footnote",
    "endnote",         "annotation",     "comment",        "",
    "",                "leader",         "",               "page_end",
    "",                "paragraph_number", "index_item",   "print_control",
    "graphics",        "paragraph_style", "",              "",
    "",                "alternate_font", "truncation",     "japanese_shift",
};

// Low byte first: 2Ch 01h gives 300. Both at and at + 1 must lie inside bytes.
std::uint16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

std::string sequence_name(std::uint8_t type) {
  // The type is the index into the table; an empty entry, such as 12h, or a type of 18h and above
  // takes the numbered form.
  if (type < TypeNames.size() && !TypeNames[type].empty()) return std::string(TypeNames[type]);
  char name[16];
  std::snprintf(name, sizeof name, "type_%02Xh", type);
  return name;
}

SequenceCheck check_sequence(std::span<const std::uint8_t> bytes) {
  SequenceCheck c;
  if (bytes.size() < SequenceLead) {
    // count and type stay 0 here, since there are too few bytes to read a count from.
    c.fault = SequenceFault::past_end;
    return c;
  }
  c.count = word_at(bytes, 1);
  if (c.count < SmallestCount) {
    c.fault = SequenceFault::too_short;
    return c;
  }
  // Past this test the trailing count and the closing mark are in range. A count of 4 makes 7
  // bytes: the type at 3, the trailing count at 4 and 5, the mark at 6.
  if (bytes.size() < c.length()) {
    c.fault = SequenceFault::past_end;
    return c;
  }
  c.type = bytes[3];
  if (word_at(bytes, c.count) != c.count) c.fault = SequenceFault::count_mismatch;
  else if (bytes[c.count + 2] != SequenceMark) c.fault = SequenceFault::no_closing_mark;
  return c;
}

std::string SequenceProblem::describe() const {
  std::string why;
  const std::string n = std::to_string(count);
  switch (fault) {
    case SequenceFault::none: why = "none"; break;
    case SequenceFault::past_end: why = "its count (" + n + ") runs past the end"; break;
    case SequenceFault::too_short: why = "its count (" + n + ") is too small"; break;
    case SequenceFault::count_mismatch: why = "its trailing count does not match (" + n + ")"; break;
    case SequenceFault::no_closing_mark: why = "it does not end with 1Dh"; break;
    case SequenceFault::too_deep: why = "it is a note inside a note"; break;
  }
  return "malformed sequence at offset " + std::to_string(offset) + ": " + why +
         "; its bytes are read as text";
}

std::optional<DocumentHeader> read_header(std::span<const std::uint8_t> first) {
  // 7Dh is 125, so the trailing count stands at offset 125 and the sequence is 128 bytes long,
  // which is HeaderSize.
  constexpr std::array<std::uint8_t, 4> Lead = {SequenceMark, 0x7D, 0x00, 0x00};
  constexpr std::array<std::uint8_t, 3> Trail = {0x7D, 0x00, SequenceMark};
  if (first.size() < HeaderSize) return std::nullopt;
  for (std::size_t i = 0; i < Lead.size(); ++i)
    if (first[i] != Lead[i]) return std::nullopt;
  for (std::size_t i = 0; i < Trail.size(); ++i)
    if (first[HeaderSize - Trail.size() + i] != Trail[i]) return std::nullopt;

  DocumentHeader h;
  h.version = first[4];
  switch (h.version) {
    case 0x50: h.release = "5.0"; break;
    case 0x55: h.release = "5.5"; break;
    case 0x60: h.release = "6.0"; break;
    case 0x70: h.release = "7.0"; break;
    // An unknown version byte leaves release empty; the header is still returned.
    default: break;
  }
  // Nine bytes, ended by the first zero if there is one.
  for (std::size_t i = 5; i < 14 && first[i] != 0; ++i) {
    const std::uint8_t b = first[i];
    h.printer_driver.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?');
  }
  while (!h.printer_driver.empty() && h.printer_driver.back() == ' ') h.printer_driver.pop_back();
  // Two 16-bit words, the low one first, each low byte first.
  h.style_library = static_cast<std::uint32_t>(word_at(first, 16)) |
                    (static_cast<std::uint32_t>(word_at(first, 18)) << 16);
  return h;
}

}  // namespace kestra
