/*
 * Sets up a decoder's lookup table and run taker and keeps its tallies of faults and dot commands,
 * while the reading itself runs in the loops of decoder_loop.h, instantiated here for a sink known
 * only as DecodedSink.
 */
#include "from_wordstar/decoder.h"

#include "from_wordstar/decoder_loop.h"

namespace kestra {
namespace {

char fold_case(std::uint8_t c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
}

}  // namespace

template void Decoder::run_as<DecodedSink>(ByteSource& source);

Decoder::Decoder(const DecodeOptions& options, DecodedSink& sink, ProblemSink problems)
    : options_(options),
      sink_(sink),
      problems_(std::move(problems)),
      sequences_(options.reading == DocumentKind::ws5),
      take_run_(decoding::text_run_taker(decoding::wide_text_runs(),
                                         options.soft_space_marks  ? decoding::SoftSpaces::mark
                                         : options.soft_space_text ? decoding::SoftSpaces::space
                                                                   : decoding::SoftSpaces::stop)) {
  const bool soft_space_in_text = options.soft_space_marks || options.soft_space_text;
  // Indexed by the raw byte: 41h and C1h both begin a run, 0Dh and FFh do not, and A0h does only
  // where an option puts soft spaces in the text.
  for (unsigned b = 0; b < 256; ++b)
    run_starts_[b] =
        (b & 0x60) != 0 && (b & 0x7F) != 0x7F && (soft_space_in_text || b != decoding::SoftSpace);
}

void Decoder::run(ByteSource& source) { run_as<DecodedSink>(source); }

void Decoder::malformed(std::uint64_t offset, const SequenceCheck& check) {
  // Set when a note inside a note was reported at its opening 1Dh; the mark is good for one match,
  // then cleared.
  if (offset == quiet_mark_) {
    quiet_mark_ = NoMark;
    return;
  }
  ++stats_.malformed;
  if (problems_) problems_({offset, check.fault, check.count});
}

void Decoder::count_dot_command(std::span<const std::uint8_t> line) {
  if (line.size() < 3) return;
  const char first = fold_case(line[1] & 0x7F);
  const char second = fold_case(line[2] & 0x7F);
  if (first < 'a' || first > 'z' || second < 'a' || second > 'z') return;
  // ".PA" and ".pa" both land at 15 * 26 + 0 = 390.
  ++stats_.dot_commands[static_cast<std::size_t>(first - 'a') * 26 +
                        static_cast<std::size_t>(second - 'a')];
}

}  // namespace kestra
