#pragma once
// Reads a document or a text file by its kind and tells a DecodedSink what
// every byte means, counting on the way what it met (the evidence that
// `info` prints comes from here, so it names exactly what a conversion
// would find).
//
// Documents (release 3.x/4.x and 5+): printable bytes lose bit 7 (the word
// ends of 3.x/4.x, flagged bytes of 5+); A0h is a soft space; 1Bh xx 1Ch is
// the extended character xx of the code page; any other byte is a code.
// Release 5+ only: every sequence is skipped by its count and checked; the
// text of footnotes, endnotes, annotations and comments comes as notes; a
// malformed sequence is reported and its 1Dh read as an ordinary byte.
// Text files: bytes beyond ASCII are characters (code page 437 or UTF-8);
// a byte that is not UTF-8 in UTF-8 text is read as code page 437.
// Every reading ends at the first 1Ah outside a sequence.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/code_page.h"
#include "from_wordstar/decoded_sink.h"
#include "from_wordstar/document_kind.h"
#include "from_wordstar/sequences.h"

namespace kestra {

struct DecodeStats;
namespace decoding {
struct RunTaken;
// Takes the leading run of document text (text_runs.h).
using TextRunTaker = RunTaken (*)(const std::uint8_t* from, std::size_t limit, char* to,
                                  DecodeStats& stats);
}  // namespace decoding

struct DecodeStats {
  std::uint64_t text_end = 0;     // the offset of the 1Ah that ended the text, or the file's size
  bool end_marker = false;        // the text ended at a 1Ah
  std::uint64_t soft_returns = 0; // 8Dh followed by 0Ah or 8Ah
  std::uint64_t hard_returns = 0; // 0Dh followed by 0Ah; in text files every line end
  std::uint64_t word_ends = 0;    // printable bytes with bit 7 set
  std::uint64_t soft_spaces = 0;
  std::uint64_t extended = 0;     // extended characters
  std::uint64_t invalid_utf8 = 0; // bytes of UTF-8 text that were not UTF-8
  // Codes by value, bit 7 cleared; CR and LF are counted as line ends.
  std::array<std::uint64_t, 32> codes{};
  // Lines that begin with a period and two letters, by the letters folded
  // to lower case: index (first - 'a') * 26 + (second - 'a').
  std::array<std::uint64_t, 26 * 26> dot_commands{};
  std::array<std::uint64_t, 256> sequences{};  // by type, the header and inner ones included
  std::uint64_t footnotes = 0;
  std::uint64_t endnotes = 0;
  std::uint64_t annotations = 0;
  std::uint64_t comments = 0;
  std::uint64_t paragraph_numbers = 0;
  // Font sequences by the code page their typestyle names: 437, 850,
  // mathematics, symbols.
  std::array<std::uint64_t, 4> font_pages{};
  std::uint64_t malformed = 0;
  bool operator==(const DecodeStats&) const = default;
};

struct DecodeOptions {
  DocumentKind reading = DocumentKind::ws4;  // binary is read as code page 437 text
  CodePage code_page = CodePage::cp437;
  // Soft spaces come as spaces in the text, for a sink that treats them as
  // spaces anyway: fewer events, the same counts.
  bool soft_space_text = false;
  // Or they come in the text as SoftSpaceMark (through marked_text), for a
  // sink that tells them apart but takes them in runs of text: fewer
  // events again.
  bool soft_space_marks = false;
};

// What the decoder carries from one byte to the next, apart from the
// counts: two decoders in the same state decode what follows alike.
// Every member that changes as bytes are read belongs here, so that
// comparing states misses nothing.
struct DecoderState {
  // A 1Dh known to close a sequence already reported, so not reported again.
  static constexpr std::uint64_t NoMark = ~std::uint64_t{0};
  bool line_start_ = true;
  bool ended_ = false;
  unsigned next_note_ = 1;
  std::uint64_t quiet_mark_ = NoMark;
  bool operator==(const DecoderState&) const = default;
};

class Decoder : private DecoderState {
 public:
  Decoder(const DecodeOptions& options, DecodedSink& sink, ProblemSink problems = {});

  // Reads the text to its end: the first 1Ah outside a sequence (taken), or
  // the end of the file. A read failure is raised.
  void run(ByteSource& source);
  // The same where the sink is known to be a `Sink` (a final renderer):
  // each event is a direct call, inlined where Sink's code is in sight.
  // Made where decoder_loop.h is included.
  template <typename Sink>
  void run_as(ByteSource& source);
  // Decodes `bytes`, which stand at `offset` in the file, as run_as does
  // the same bytes in its view, and returns how many were taken: fewer
  // where the bytes after them are needed first (not `final`), or after
  // the 1Ah that ended the text. Nothing once the text has ended.
  template <typename Sink>
  std::size_t run_part_as(std::span<const std::uint8_t> bytes, std::uint64_t offset, bool final);
  const DecodeStats& stats() const { return stats_; }
  // The counts start again from nothing.
  void clear_stats() { stats_ = {}; }
  const DecoderState& state() const { return *this; }
  // Goes on from where a decoder in `state` stands.
  void resume(const DecoderState& state) { static_cast<DecoderState&>(*this) = state; }
  bool ended() const { return ended_; }

 private:
  // Decodes bytes[0..], which stand at `offset` in the file, and returns
  // how many were taken. Not `final`: more bytes follow in the file, and it
  // stops before a byte whose meaning depends on bytes not in hand, with
  // need_ saying how many it wants from there. depth 1: the text of a note.
  template <typename Sink>
  std::size_t decode(Sink& sink, std::span<const std::uint8_t> bytes, std::uint64_t offset,
                     bool final, int depth);
  template <typename Sink>
  std::size_t document(Sink& sink, std::span<const std::uint8_t> bytes, std::uint64_t offset,
                       bool final, int depth);
  template <typename Sink>
  std::size_t plain_text(Sink& sink, std::span<const std::uint8_t> bytes, std::uint64_t offset,
                         bool final);
  template <typename Sink>
  void sequence(Sink& sink, const SequenceCheck& check, std::span<const std::uint8_t> whole,
                std::uint64_t offset);
  template <typename Sink>
  void note(Sink& sink, NoteKind kind, std::span<const std::uint8_t> payload,
            std::uint64_t offset);
  void malformed(std::uint64_t offset, const SequenceCheck& check);
  void count_dot_command(std::span<const std::uint8_t> line);

  DecodeOptions options_;
  DecodedSink& sink_;
  ProblemSink problems_;
  DecodeStats stats_;
  bool sequences_;         // release 5+: 1Dh begins a sequence
  decoding::TextRunTaker take_run_;
  // The bytes a run of text begins with: printable once bit 7 is cleared,
  // and A0h where a soft space is text. Looked up, not worked out, as the
  // decoder looks at every byte that is not inside a run.
  std::array<bool, 256> run_starts_;
  // How many bytes the last decode() wanted in hand from where it stopped.
  std::size_t need_ = 0;
};

}  // namespace kestra
