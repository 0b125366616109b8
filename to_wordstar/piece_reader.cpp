#include "to_wordstar/piece_reader.h"

#include <cstring>

namespace kestra::soften {

void SpanMarks::mark_more(std::size_t k) {
  constexpr std::size_t PieceBytes = 4096;
  std::uint64_t* const w = words_.data();
  while (marked_ <= k) {
    const std::size_t from = marked_ * 64;
    if (from >= size_) {
      // Past the bytes: the word with the end's mark, then an empty one.
      w[marked_] = 0;
      w[marked_ + 1] = 0;
      w[size_ / 64] |= std::uint64_t{1} << (size_ % 64);
      marked_ = scan_words(size_ + 1) + 1;
      return;
    }
    const std::size_t n = std::min(size_ - from, PieceBytes);
    mark_line_bytes(bytes_ + from, n, w + marked_);
    marked_ += scan_words(n);
    if (from + n == size_ && size_ % 64 != 0) {
      // The last word is partly past the bytes: the end's mark goes there.
      w[size_ / 64] |= std::uint64_t{1} << (size_ % 64);
      w[marked_] = 0;
      marked_ = scan_words(size_ + 1) + 1;
      return;
    }
  }
}

std::size_t collect_line(InputStream& in, bool lf_ends_line, std::uint8_t* line,
                         std::size_t carried, TripleLine* triples) {
  std::size_t size = carried;
  // Whether a CR straight after the LF just stored stays text: it does
  // unless the LF ends a full piece of the bare bytes.
  const auto cr_is_text = [&] {
    const std::size_t before = size - 1;
    const std::size_t bare = triples->bare_before + before - 2 * count_high_bytes(line, before);
    return bare % LineLimit != LineLimit - 1;
  };
  for (;;) {
    const std::span<const std::uint8_t> bytes = in.available();
    if (bytes.empty()) break;
    // The run of plain bytes up to the next CR, LF or 0x00.
    const std::uint8_t* const p = bytes.data();
    const std::uint8_t* const q = find_line_byte(p, p + std::min(bytes.size(), LineLimit - size));
    const auto run = static_cast<std::size_t>(q - p);
    std::memcpy(line + size, p, run);
    size += run;
    in.consume(run);
    if (size == LineLimit) break;
    if (run == bytes.size()) continue;
    const std::uint8_t byte = *q;
    in.consume(1);
    if (byte == 0x00) continue;
    if (byte == Cr) {
      // One more byte is looked at: an LF goes with the CR.
      const std::span<const std::uint8_t> after = in.available();
      if (!after.empty() && after[0] == Lf) in.consume(1);
      break;
    }
    if (lf_ends_line) break;
    // An LF is stored, and a CR straight after it does not end the line.
    line[size++] = Lf;
    if (size == LineLimit) {
      if (triples != nullptr) {
        // The piece ends with the LF as written; a CR after it that stays
        // text goes on to the next one.
        const std::span<const std::uint8_t> after = in.available();
        if (!after.empty() && after[0] == Cr && cr_is_text()) {
          in.consume(1);
          triples->cr_carried = true;
        }
      }
      break;
    }
    const std::span<const std::uint8_t> after = in.available();
    if (after.empty()) continue;
    if (after[0] == Cr) {
      if (triples != nullptr && !cr_is_text()) {
        // The bare bytes' piece ended with the LF: the CR ends the line.
        in.consume(1);
        const std::span<const std::uint8_t> next = in.available();
        if (!next.empty() && next[0] == Lf) in.consume(1);
        break;
      }
      line[size++] = Cr;
      in.consume(1);
      if (size == LineLimit) break;
    }
  }
  return size;
}

}  // namespace kestra::soften
