#pragma once
// What a file is, told by its content, never by its name: a release 5+
// document by its header (exact); else binary data, UTF-8 text, a 3.x/4.x
// document or plain DOS text, by the signs counted over the file's start.
//
// The kind is judged on a bounded start of the file because a conversion
// must choose its reading before it writes a byte, and standard input can
// be read only once: the start is held in hand and then read again by the
// reader. The signs of a document are dense (every line of a 3.x/4.x
// document has them), so 64 KiB are plenty. `info` counts its evidence over
// the whole file, but takes the kind from here, so that it always names
// the reading a conversion would choose.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/document_kind.h"
#include "from_wordstar/sequences.h"

namespace kestra {

inline constexpr std::size_t DetectionPrefix = 64 * 1024;

// The signs, counted up to the first 1Ah of the start (the document's text)
// unless said otherwise.
struct Signs {
  std::uint64_t examined = 0;        // bytes of the start looked at
  std::uint64_t text_bytes = 0;      // of them before the first 1Ah
  std::uint64_t soft_returns = 0;    // 8Dh 0Ah or 8Dh 8Ah
  // A printable byte with bit 7 between a plain byte and a space or a line
  // end: the last letter of a word in 3.x/4.x.
  std::uint64_t word_ends = 0;
  // Printable bytes with bit 7 next to one another: line drawing in code
  // page 437, never word ends.
  std::uint64_t flagged_runs = 0;
  std::uint64_t soft_spaces = 0;     // A0h beside a space or another A0h
  std::uint64_t other_high = 0;      // any other byte from 80h: a code page character
  std::uint64_t print_dot_lines = 0; // lines beginning with a print-control dot command
  std::uint64_t print_codes = 0;     // bold, double strike, underline, super-, subscript, strikeout, italics
  std::uint64_t extended = 0;        // 1Bh xx 1Ch
  std::uint64_t utf8_characters = 0; // well-formed UTF-8 beyond ASCII
  std::uint64_t utf8_invalid = 0;    // bytes from 80h that are not
  // Over the whole start, 1Ah bytes and the fill at the file's end apart:
  std::uint64_t binary_window = 0;
  std::uint64_t nuls = 0;
  // Control bytes but for line ends, tabs, form feeds and the 1Bh and 1Ch
  // of extended characters.
  std::uint64_t controls = 0;
  std::uint64_t high_bytes = 0;  // bytes from 80h
};

struct Detection {
  DocumentKind kind = DocumentKind::cp437_text;
  std::optional<DocumentHeader> header;
  Signs signs;
};

// Looks at the start of the source and takes nothing from it.
Detection detect(ByteSource& source);
// The same over the first bytes of a file; `whole`: they are all of it.
Detection detect(std::span<const std::uint8_t> start, bool whole);

// The kind that the signs point to (no header).
DocumentKind kind_from_signs(const Signs& signs);

}  // namespace kestra
