#include "to_wordstar/soften.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/byte_scan.h"
#include "to_wordstar/extended_pieces.h"
#include "to_wordstar/piece_reader.h"
#include "to_wordstar/soften_blocks.h"

namespace kestra {
namespace {

constexpr std::string_view HardLineEnd{"\x0D\x0A", 2};
constexpr std::string_view SoftLineEnd{"\x8D\x0A", 2};
constexpr char Space = ' ';
constexpr std::uint8_t EndMarker = 0x1A;
constexpr std::uint8_t ExtendedLeadIn = 0x1B;
constexpr std::uint8_t ExtendedTrailer = 0x1C;

// The converter's state within one file.
struct SoftenState {
  // The last body line is written without its line end; the next piece
  // decides whether that end is soft or hard.
  bool line_end_pending = false;
  // The piece just read had LineLimit bytes: its line goes on in the next.
  bool full_piece = false;
  // The piece just read is the last of a line longer than LineLimit.
  bool tail_piece = false;
};

bool begins_break_line(char first) {
  return first == ' ' || first == '\t' || first == '.';
}

class Softener {
 public:
  Softener(OutputStream& out, MarkSink& marks) : out_(out), marks_(marks) {}

  // One piece as read_line returned it. It may point into the input's
  // buffer, so the input must not move on before convert() has written it.
  void convert(std::string_view piece) { convert(piece, piece.size() == LineLimit); }
  // A piece, with LineSlack bytes around it that may be read, and whether
  // it filled its room: its line goes on in the next. Extended: each byte
  // from 80h is written as 1Bh, itself, 1Ch; the piece must then take no
  // more than LineLimit bytes as written. Which bytes are trimmed and what
  // kind of line it is do not change: a triple is neither a space nor a
  // line's first byte that makes a break line.
  void convert(std::string_view piece, bool full, bool extended = false) {
    extended_ = extended;
    SoftenState& s = state_;
    s.tail_piece = !full && s.full_piece;
    s.full_piece = full;
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
    // Only spaces are trimmed, not tabs. Most lines end in no space: the
    // test of one byte lets the next line go on without waiting for the
    // count.
    std::size_t n = piece.size();
    if (n != 0 && bytes[n - 1] == Space) n -= trailing_spaces(bytes + n, n);
    text_ = bytes;
    text_size_ = n;
    if (n == 0 || begins_break_line(piece[0]))
      write_break_line();
    else
      write_body_line();
  }

  void finish() {
    if (state_.line_end_pending) out_.write_line(HardLineEnd);
    out_.write_byte(EndMarker);
  }

 private:
  // Written in place: the line's bytes are moved in whole vector pieces,
  // which the slack around a line read and the output's window allow.
  // The trimmed piece and its one space; nothing for an empty one.
  std::uint8_t* put_text(std::uint8_t* to) {
    if (text_size_ == 0) return to;
    if (extended_) return put_extended_text(to);
    copy_in_pieces(to, text_, text_size_);
    to[text_size_] = Space;
    return to + text_size_ + 1;
  }
  // The same with the triples: the runs between them in whole vector
  // pieces too.
  std::uint8_t* put_extended_text(std::uint8_t* to) {
    const std::uint8_t* p = text_;
    const std::uint8_t* const end = text_ + text_size_;
    for (;;) {
      const std::uint8_t* const high = find_high_byte(p, end);
      const auto n = static_cast<std::size_t>(high - p);
      for (std::size_t i = 0; i < n; i += 16) copy16(to + i, p + i);
      to += n;
      if (high == end) break;
      to[0] = ExtendedLeadIn;
      to[1] = *high;
      to[2] = ExtendedTrailer;
      to += 3;
      p = high + 1;
    }
    *to = Space;
    return to + 1;
  }
  static std::uint8_t* put_line_end(std::uint8_t* to, std::string_view end) {
    to[0] = static_cast<std::uint8_t>(end[0]);
    to[1] = static_cast<std::uint8_t>(end[1]);
    return to + 2;
  }
  void write_text() { out_.commit(put_text(out_.window())); }
  void write_line() { out_.commit(put_line_end(put_text(out_.window()), HardLineEnd)); }
  void write_line_end(std::string_view end) { out_.commit(put_line_end(out_.window(), end)); }

  void write_break_line() {
    SoftenState& s = state_;
    if (s.tail_piece) {
      write_line();
      s.line_end_pending = false;
      marks_.mark('H');
      return;
    }
    if (s.line_end_pending) {
      write_line_end(HardLineEnd);
      s.line_end_pending = false;
      marks_.mark('h');
    }
    if (s.full_piece) {
      marks_.mark('*');
      write_text();
      return;
    }
    write_line();
    marks_.mark('H');
  }

  void write_body_line() {
    SoftenState& s = state_;
    if (s.full_piece) {
      // A pending line end is dropped: the long line runs on from the body
      // line before it, which already ends with a space.
      marks_.mark('*');
      write_text();
      s.line_end_pending = false;
      return;
    }
    if (s.line_end_pending) {
      write_line_end(SoftLineEnd);
      marks_.mark('s');
    }
    if (s.tail_piece) {
      write_line();
      s.line_end_pending = false;
      marks_.mark('H');
      return;
    }
    write_text();
    s.line_end_pending = true;
  }

  OutputStream& out_;
  MarkSink& marks_;
  SoftenState state_;
  // The piece without its trailing spaces.
  const std::uint8_t* text_ = nullptr;
  std::size_t text_size_ = 0;
  bool extended_ = false;
};

}  // namespace

void soften_file(InputStream& in, OutputStream& out, MarkSink& marks) {
  soften_file(in, out, SoftenOptions{}, marks);
}

void soften_file(InputStream& in, OutputStream& out, const SoftenOptions& options,
                 MarkSink& marks) {
  // Marks that go nowhere need not be made: the command line's
  // conversions take the way that works a block at a time.
  if (dynamic_cast<NullSink*>(&marks) != nullptr) {
    soften_blocks(in, out, options);
    return;
  }
  const LineEnd ends = options.lf_ends_line ? LineEnd::cr_or_lf : LineEnd::cr;
  Softener softener(out, marks);
  if (options.extended_characters && options.triples_written) {
    const auto convert = [&](const std::uint8_t* bytes, std::size_t size, bool full) {
      softener.convert({reinterpret_cast<const char*>(bytes), size}, full);
    };
    soften::read_pieces<true>(in, options.lf_ends_line, convert);
  } else if (options.extended_characters) {
    ExtendedPieces<Softener> pieces(softener);
    while (!in.at_end()) pieces.take(in.read_line(ends));
    pieces.finish();
  } else {
    while (!in.at_end()) softener.convert(in.read_line(ends));
  }
  softener.finish();
}

}  // namespace kestra
