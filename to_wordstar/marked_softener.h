#pragma once
// Writes the pieces of plain text as WordStar with the progress marks the
// interactive program shows: as the softener without marks does, found a
// block at a time, with each mark made where the rules make it among the
// writes, so that a block handed over comes before or after it exactly as
// the bytes it stands for say.
#include <cstddef>
#include <cstdint>

#include "platform/byte_scan.h"
#include "platform/mark_sink.h"
#include "platform/streams.h"
#include "to_wordstar/piece_reader.h"
#include "to_wordstar/quiet_softener.h"

namespace kestra::soften {

inline constexpr std::uint8_t SoftCr = 0x8D;

// The marks: a hard line end written before a break line ('h'), a soft one
// before a body line ('s'), a full piece about to be written ('*'), a line
// written with its hard end ('H').
class MarkedSoftener {
 public:
  MarkedSoftener(OutputStream& out, MarkSink& marks) : out_(out), marks_(marks) {}

  // A piece of the classic rules, which has no bytes to write as triples.
  [[gnu::always_inline]] void operator()(const std::uint8_t* bytes, std::size_t size, bool full) {
    static const HighBytes None;
    convert(bytes, size, full, None);
  }

  // As QuietSoftener::convert. A pending line end is handed over on its
  // own, before its mark: a block it fills is handed over before the mark,
  // one the piece fills after it.
  [[gnu::always_inline]] void convert(const std::uint8_t* bytes, std::size_t size, bool full,
                                      const HighBytes& high) {
    std::uint8_t* to = out_.window();
    std::size_t n = size;
    if (n != 0 && bytes[n - 1] == Space) n -= trailing_spaces(bytes + n, n);
    const bool break_line = n == 0 || begins_break_line(bytes[0]);
    const bool tail = !full && after_full_;
    // None is pending after a full piece, and one before a full body piece
    // is dropped: the long line runs on from the line before it.
    if (line_end_pending_ && (break_line || !full)) {
      put2(to, break_line ? Cr : SoftCr, Lf);
      out_.commit(to + 2);
      marks_.mark(break_line ? 'h' : 's');
      to = out_.window();
    }
    if (full) marks_.mark('*');
    to = put_piece_text(to, bytes, n, high);
    const bool line_ends = !full && (break_line || tail);
    put2(to, Cr, Lf);
    to += line_ends ? 2 : 0;
    line_end_pending_ = !break_line && !full && !tail;
    after_full_ = full;
    out_.commit(to);
    if (line_ends) marks_.mark('H');
  }

  void finish() {
    if (line_end_pending_) out_.write_line(HardLineEnd);
    out_.write_byte(EndMarker);
  }

 private:
  OutputStream& out_;
  MarkSink& marks_;
  // The last body line was written without its line end; the next piece
  // decides whether that end is soft or hard.
  bool line_end_pending_ = false;
  // The piece before filled its room: its line goes on in this one.
  bool after_full_ = false;
};

}  // namespace kestra::soften
