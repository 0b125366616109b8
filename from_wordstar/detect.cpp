/*
 * Guesses how a file should be read from the bytes at its start. The start is cut at its first
 * 1Ah; one count gathers signs of a document, of plain text and of UTF-8 from the part before it,
 * another gathers signs of binary data from the start as a whole. Both add to the same Signs,
 * which kind_from_signs then weighs, binary first. A header overrides that verdict, though the
 * signs are counted all the same.
 */
#include "from_wordstar/detect.h"

#include <algorithm>
#include <cstring>

#include "from_wordstar/dot_filter.h"
#include "from_wordstar/utf8_scan.h"

namespace kestra {
namespace {

constexpr std::uint8_t EndMarker = 0x1A;

// E5h, an "e" with bit 7 set, passes; A0h and flagged control bytes do not.
bool is_flagged_printable(std::uint8_t b) {
  const std::uint8_t c = b & 0x7F;
  return b >= 0x80 && b != 0xA0 && c > 0x20 && c < 0x7F;
}

bool ends_word(std::uint8_t next) {
  return next == 0x20 || next == 0xA0 || next == 0x0D || next == 0x8D;
}

bool is_print_code(std::uint8_t b) {
  switch (b & 0x7F) {
    case 0x02: case 0x04: case 0x13: case 0x14: case 0x16: case 0x18: case 0x19:
      return true;
    default:
      return false;
  }
}

bool is_print_dot_line(std::span<const std::uint8_t> line) {
  if (line.size() < 3 || line[0] != '.') return false;
  const auto fold = [](std::uint8_t c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  };
  const char command[2] = {fold(line[1]), fold(line[2])};
  // The view is given its length, as command has no closing NUL.
  return std::find(DotCommandTable.begin(), DotCommandTable.end(),
                   std::string_view(command, 2)) != DotCommandTable.end();
}

void count_text_signs(std::span<const std::uint8_t> text, bool whole, Signs& s) {
  const std::size_t n = text.size();
  const auto at = [&](std::size_t i, std::uint8_t outside) { return i < n ? text[i] : outside; };
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = text[i];
    // Beyond the edges a line feed is assumed before and a CR after, so a dot command on the first
    // line and a flagged letter at the very end still count.
    const std::uint8_t prev = i > 0 ? text[i - 1] : 0x0A;
    const std::uint8_t next = at(i + 1, 0x0D);
    if (b == 0x1B && i + 2 < n && text[i + 2] == 0x1C) {
      ++s.extended;
      i += 2;
      continue;
    }
    if (b < 0x80) {
      if (b == '.' && (prev == 0x0A || prev == 0x8A) && is_print_dot_line(text.subspan(i, std::min<std::size_t>(3, n - i))))
        ++s.print_dot_lines;
      if (is_print_code(b)) ++s.print_codes;
      continue;
    }
    if (b == 0x8D && (next == 0x0A || next == 0x8A)) {
      ++s.soft_returns;
      // The 8Ah is part of this soft return; left for the next turn it would count in other_high.
      if (next == 0x8A) ++i;
    } else if (b == 0xA0) {
      if (prev == 0x20 || prev == 0xA0 || next == 0x20 || next == 0xA0) ++s.soft_spaces;
      else ++s.other_high;
    } else if (is_flagged_printable(b)) {
      // A lone flagged letter before a space or CR, as in 68h E5h 20h, is a word end; in E5h E5h
      // each byte has a flagged neighbour, so flagged_runs grows by two.
      if (is_flagged_printable(prev) || is_flagged_printable(next)) ++s.flagged_runs;
      else if (ends_word(next)) ++s.word_ends;
      else ++s.other_high;
    } else {
      if (is_print_code(b)) ++s.print_codes;
      ++s.other_high;
    }
  }
  // A pass of its own, since UTF-8 is taken by whole characters and the signs above by single
  // bytes. After an invalid byte it tries again at the very next one.
  for (std::size_t i = 0; i < n;) {
    if (text[i] < 0x80) {
      ++i;
      continue;
    }
    bool incomplete = false;
    const std::size_t length = utf8_character_length(text.subspan(i), incomplete);
    if (length > 0) {
      ++s.utf8_characters;
      i += length;
    } else {
      // A character cut off by the end of the start is not held against it.
      if (!(incomplete && !whole)) ++s.utf8_invalid;
      ++i;
    }
  }
}

void count_binary_signs(std::span<const std::uint8_t> start, std::size_t text_end, bool whole,
                        Signs& s) {
  std::size_t n = start.size();
  // The fill of the last record: 00h or 1Ah bytes up to the file's end.
  if (whole)
    while (n > 0 && (start[n - 1] == 0x00 || start[n - 1] == EndMarker)) --n;
  // After the text's 1Ah, the rest of its record is whatever the old
  // program's buffer held: not looked at.
  const std::size_t record_end = (text_end / 128 + 1) * 128;
  for (std::size_t i = 0; i < n; ++i) {
    // With text_end 300 the record ends at 384, so bytes 300 to 383 are passed over. Without a 1Ah
    // text_end is the size of the start and is not reached.
    if (i == text_end) i = record_end;
    if (i >= n) break;
    const std::uint8_t b = start[i];
    if (b == EndMarker) continue;
    ++s.binary_window;
    if (b == 0x1B && i + 2 < n && start[i + 2] == 0x1C) {
      // All three bytes enter the window, but only the middle one can count as high, and the 1Bh
      // and 1Ch are not taken for control bytes.
      s.binary_window += 2;
      s.high_bytes += start[i + 1] >> 7;
      i += 2;
      continue;
    }
    if (b == 0x00) {
      ++s.nuls;
      continue;
    }
    if (b >= 0x80) ++s.high_bytes;
    else if (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0C && b != 0x0D) ++s.controls;
  }
}

}  // namespace

DocumentKind kind_from_signs(const Signs& s) {
  // Programs hold many NUL bytes; compressed and random data hold every
  // byte value about as often, half of them from 80h and one in ten a
  // control byte. Text holds few control bytes; a document's codes are a
  // few in a hundred, and it is never half high bytes.
  const std::uint64_t w = s.binary_window;
  // Shares are compared by multiplying, so an empty window divides nothing and is not binary. Of
  // 6400 bytes, 101 NULs are too many and 100 are not.
  if (s.nuls * 64 > w || s.controls * 100 > 30 * w ||
      (s.controls * 100 > 5 * w && s.high_bytes * 100 > 35 * w))
    return DocumentKind::binary;
  if (s.utf8_characters > 0 && s.utf8_invalid == 0) return DocumentKind::utf8_text;
  const std::uint64_t high =
      s.soft_returns + s.word_ends + s.flagged_runs + s.soft_spaces + s.other_high;
  const std::uint64_t document_signs =
      2 * s.soft_returns + s.word_ends + s.soft_spaces + 4 * s.print_dot_lines + 2 * s.extended;
  const std::uint64_t text_signs = s.other_high + s.flagged_runs;
  // With no high bytes to weigh, a single dot line, extended character or print code makes it a
  // document; an empty file comes out as cp437_text.
  if (high == 0)
    return s.print_dot_lines + s.extended + s.print_codes > 0 ? DocumentKind::ws4
                                                               : DocumentKind::cp437_text;
  // One soft return scores 2 and wins against two text signs but loses to three; a single word end
  // scores 1, too little by itself.
  return document_signs >= 2 && document_signs >= text_signs ? DocumentKind::ws4
                                                             : DocumentKind::cp437_text;
}

Detection detect(std::span<const std::uint8_t> start, bool whole) {
  Detection d;
  d.header = read_header(start);
  Signs& s = d.signs;
  s.examined = start.size();
  const auto* marker =
      start.empty() ? nullptr
                    : static_cast<const std::uint8_t*>(std::memchr(start.data(), EndMarker, start.size()));
  const std::span<const std::uint8_t> text =
      marker != nullptr ? start.first(static_cast<std::size_t>(marker - start.data())) : start;
  s.text_bytes = text.size();
  // Text closed by a 1Ah is complete even in a partial start, so a character cut off there counts
  // as invalid.
  count_text_signs(text, whole || marker != nullptr, s);
  count_binary_signs(start, text.size(), whole, s);
  d.kind = d.header ? DocumentKind::ws5 : kind_from_signs(s);
  return d;
}

Detection detect(ByteSource& source) {
  const std::span<const std::uint8_t> hand = source.ensure(DetectionPrefix);
  // The source may hold more than the prefix; what is cut off below then makes the start partial,
  // even at the file's end.
  const bool whole = source.exhausted() && hand.size() <= DetectionPrefix;
  return detect(hand.first(std::min(hand.size(), DetectionPrefix)), whole);
}

}  // namespace kestra
