#include "to_wordstar/soften_blocks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/byte_scan.h"
#include "to_wordstar/extended_pieces.h"

namespace kestra {
namespace {

constexpr std::uint8_t Cr = 0x0D;
constexpr std::uint8_t Lf = 0x0A;
constexpr std::uint8_t Space = ' ';
constexpr std::uint8_t EndMarker = 0x1A;
constexpr std::uint8_t ExtendedLeadIn = 0x1B;
constexpr std::uint8_t ExtendedTrailer = 0x1C;
constexpr std::string_view HardLineEnd{"\x0D\x0A", 2};

// The CR, LF and 0x00 bytes of the block in hand, marked a piece at a time
// just ahead of the bytes asked about, while those are still in the
// nearest cache.
class SpanMarks {
 public:
  void reset(const std::uint8_t* bytes, std::size_t n) {
    bytes_ = bytes;
    size_ = n;
    marked_ = 0;
    // The end's mark, and the word after it that next() may load.
    const std::size_t all = scan_words(n + 1) + 1;
    if (words_.size() < all) words_.resize(all);
  }

  // The first marked byte at or after `at` (at most n); the end counts as
  // marked.
  std::size_t next(std::size_t at) {
    std::size_t k = at / 64;
    if (k >= marked_) mark_more(k);
    std::uint64_t bits = words_[k] & (~std::uint64_t{0} << (at % 64));
    while (bits == 0) {
      if (++k >= marked_) mark_more(k);
      bits = words_[k];
    }
    return k * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }

 private:
  // Marks pieces until word k is there.
  [[gnu::noinline]] void mark_more(std::size_t k) {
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

  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t marked_ = 0;
  std::vector<std::uint64_t> words_;
};

bool begins_break_line(std::uint8_t first) { return first == ' ' || first == '\t' || first == '.'; }

void put2(std::uint8_t* to, std::uint8_t a, std::uint8_t b) {
  to[0] = a;
  to[1] = b;
}

// The bytes from 80h of a piece of at most LineLimit bytes, a bit each in
// four words, and how many there are. Up to 63 bytes past it are read.
struct HighBytes {
  std::uint64_t words[4] = {};
  std::size_t count = 0;

  HighBytes() = default;
  HighBytes(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 64) {
      words[i / 64] = high_bits(bytes + i, n - i);
      count += bits_set(words[i / 64]);
    }
  }
};

// The n bytes of a piece with each byte from 80h (those of `high`) as 1Bh,
// itself, 1Ch; the runs between them in whole vector pieces. Up to 32
// bytes past the piece are read.
std::uint8_t* put_extended_text(std::uint8_t* to, const std::uint8_t* bytes, std::size_t n,
                                const HighBytes& high) {
  std::size_t from = 0;
  // Most runs are short: two vector pieces move them without a loop.
  const auto run_to = [&](std::size_t end) {
    copy16(to, bytes + from);
    copy16(to + 16, bytes + from + 16);
    for (std::size_t i = from + 32; i < end; i += 16) copy16(to + (i - from), bytes + i);
    to += end - from;
  };
  for (std::size_t k = 0; k * 64 < n; ++k) {
    for (std::uint64_t bits = high.words[k]; bits != 0; bits &= bits - 1) {
      const std::size_t at = k * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      run_to(at);
      to[0] = ExtendedLeadIn;
      to[1] = bytes[at];
      to[2] = ExtendedTrailer;
      to += 3;
      from = at + 1;
    }
  }
  run_to(n);
  return to;
}

// Writes pieces as the softener with marks does, without the marks: each
// part of a piece's output is stored whether it is wanted or not and kept
// by how far the output moves, so that the kind of line costs no branch.
class QuietSoftener {
 public:
  explicit QuietSoftener(OutputStream& out) : out_(out) { open_window(); }

  // A piece as read_line gives it.
  void put(const std::uint8_t* bytes, std::size_t size) { convert(bytes, size, size == LineLimit, false); }
  // A piece, whether its line goes on in the next, and whether its bytes
  // from 80h are written as triples (the piece then takes no more than
  // LineLimit bytes as written). It may be read LineSlack bytes around.
  void convert(std::string_view piece, bool full, bool extended) {
    convert(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size(), full, extended);
  }
  void convert(const std::uint8_t* bytes, std::size_t size, bool full, bool extended) {
    convert(bytes, size, full, extended ? HighBytes(bytes, size) : HighBytes());
  }
  // The same with the bytes from 80h known (none: the classic rules).
  void convert(const std::uint8_t* bytes, std::size_t size, bool full, const HighBytes& high) {
    std::uint8_t* to = to_;
    std::size_t n = size;
    if (n != 0 && bytes[n - 1] == Space) n -= trailing_spaces(bytes + n, n);
    const bool break_line = n == 0 || begins_break_line(bytes[0]);
    const bool tail = !full && after_full_;
    // A pending line end: hard before a break line, soft before a body
    // line, and dropped before a full body piece (the long line runs on
    // from the line before it). None is pending after a full piece.
    put2(to, break_line ? Cr : 0x8D, Lf);
    to += line_end_pending_ && (break_line || !full) ? 2 : 0;
    if (high.count != 0) {
      to = put_extended_text(to, bytes, n, high);
    } else {
      copy_in_pieces(to, bytes, n);
      to += n;
    }
    *to = Space;
    to += n != 0 ? 1 : 0;
    put2(to, Cr, Lf);
    to += !full && (break_line || tail) ? 2 : 0;
    line_end_pending_ = !break_line && !full && !tail;
    after_full_ = full;
    to_ = to;
    if (to > room_end_) {
      out_.commit(to);
      open_window();
    }
  }

  void finish() {
    out_.commit(to_);
    if (line_end_pending_) out_.write_line(HardLineEnd);
    out_.write_byte(EndMarker);
  }

 private:
  // The most a piece writes: a line end before it, its bytes and a space,
  // a line end after it; and the whole vector pieces that move its bytes.
  static constexpr std::size_t PieceRoom = 2 + 2 * 128 + 2;

  void open_window() {
    to_ = out_.window();
    room_end_ = to_ + OutputStream::WindowSize - PieceRoom;
  }

  OutputStream& out_;
  std::uint8_t* to_ = nullptr;
  std::uint8_t* room_end_ = nullptr;
  // The last body line was written without its line end; the next piece
  // decides whether that end is soft or hard.
  bool line_end_pending_ = false;
  // The piece before filled its room: its line goes on in this one.
  bool after_full_ = false;
};

// The next line as read_line collects one that the block in hand does not
// hold whole and as it is: into `line`, which has LineSlack bytes around
// its LineLimit. Its size.
std::size_t collect_line(InputStream& in, bool lf_ends_line, std::uint8_t* line) {
  std::size_t size = 0;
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
    if (size == LineLimit) break;
    const std::span<const std::uint8_t> after = in.available();
    if (after.empty()) continue;
    if (after[0] == Cr) {
      line[size++] = Cr;
      in.consume(1);
      if (size == LineLimit) break;
    }
  }
  return size;
}

// Gives each piece of the input to put(bytes, size), exactly as read_line
// would give them; the pieces are read where they lie in the block in
// hand when they can be.
template <class Put>
void read_pieces(InputStream& in, bool lf_ends_line, Put put) {
  SpanMarks marks;
  std::uint8_t line[LineSlack + LineLimit + LineSlack] = {};
  for (;;) {
    const std::span<const std::uint8_t> block = in.available();
    if (block.empty()) break;
    const std::uint8_t* const data = block.data();
    const std::size_t stop = block.size();
    marks.reset(data, stop);
    // The lines that the block holds whole, found as read_line finds them.
    std::size_t start = 0;
    for (;;) {
      const std::size_t full = start + LineLimit;
      std::size_t at = start;
      std::size_t next = 0;
      for (;;) {
        at = marks.next(at);
        if (at >= full) {
          next = full;
          break;
        }
        if (at == stop) break;
        const std::uint8_t byte = data[at];
        if (byte == Cr) {
          if (at + 1 == stop) break;
          next = at + (data[at + 1] == Lf ? 2 : 1);
          break;
        }
        if (byte != Lf) break;  // a 0x00, dropped: the line is collected
        if (lf_ends_line) {
          next = at + 1;
          break;
        }
        if (++at == full) {
          next = full;
          break;
        }
        if (at == stop) break;
        if (data[at] == Cr && ++at == full) {
          next = full;
          break;
        }
      }
      if (next == 0) break;
      put(data + start, std::min(at, full) - start);
      start = next;
    }
    in.consume(start);
    if (start == stop) continue;
    put(line + LineSlack, collect_line(in, lf_ends_line, line + LineSlack));
  }
}

}  // namespace

void soften_blocks(InputStream& in, OutputStream& out, const SoftenOptions& options) {
  QuietSoftener softener(out);
  if (options.extended_characters) {
    ExtendedPieces<QuietSoftener> pieces(softener);
    read_pieces(in, options.lf_ends_line, [&](const std::uint8_t* bytes, std::size_t size) {
      // The tests that take() starts with, the bytes from 80h found once.
      if (!pieces.holding()) {
        const HighBytes high(bytes, size);
        if (high.count == 0 ||
            (size < LineLimit && size + high.count * 2 < LineLimit)) {
          softener.convert(bytes, size, high.count == 0 && size == LineLimit, high);
          return;
        }
      }
      pieces.take({reinterpret_cast<const char*>(bytes), size});
    });
    pieces.finish();
  } else {
    read_pieces(in, options.lf_ends_line,
                [&](const std::uint8_t* bytes, std::size_t size) { softener.put(bytes, size); });
  }
  softener.finish();
}

}  // namespace kestra
