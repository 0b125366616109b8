#pragma once
// from-wordstar --utf8: a file read by its kind and written as UTF-8 text
// for today's tools. Documents follow the classic rules and options, with
// what the classic conversion cannot read (extended characters, release 5+
// headers, sequences, notes and comments) read as the layout says; text
// files are converted as text. The output has CR LF or LF line ends and
// ends with its last line.
//
//   ByteSource source(std::move(file));
//   const Detection found = detect(source);           // takes nothing
//   if (found.kind == DocumentKind::binary && !force) refuse;
//   OutputStream out(std::move(target), block, OutputForm::text);
//   read_as_utf8(source, as ? *as : found.kind, out, options, services);
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/code_page.h"
#include "from_wordstar/decoder.h"
#include "from_wordstar/document_kind.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/note_store.h"
#include "from_wordstar/sequences.h"
#include "from_wordstar/text_output.h"
#include "platform/streams.h"

namespace kestra {

// What the text becomes: the classic rules for today's tools, text people
// read today (--modern: modern_text.h), or Markdown (--markdown:
// markdown_render.h). Of the classic options these two take only
// identify_codes; Markdown always has LF line ends.
enum class TextForm : std::uint8_t { classic, modern, markdown };

struct Utf8ReadOptions {
  TextForm form = TextForm::classic;
  NeuterOptions classic;                 // the three classic options, for documents
  LineEnds line_ends = LineEnds::crlf;   // LF for --unix
  bool comments = false;                 // show comments where they stand
  CodePage code_page = CodePage::cp437;  // of every byte read as a character
};

// What the reader needs from its caller.
struct ReaderServices {
  // Where notes go when they outgrow note_memory; none keeps them in memory.
  ScratchFactory scratch;
  std::size_t note_memory = NoteStore::DefaultMemoryLimit;
  // Told once of every malformed sequence, in the order they stand.
  ProblemSink problems;
  // Whether a file of more than one block may be decoded (and, as
  // Markdown, written) on threads of its own; off where other work has
  // the cores.
  bool threads = true;
  // With threads, --modern reads a file of more than one block in pieces
  // of about this size on many cores at once (chunked_reading.h); 0 is
  // the size that suits. Set, even a file of one block is read so.
  std::size_t chunk_size = 0;
  // The cores it may take for that; 0: as many as suit the machine.
  unsigned chunk_workers = 0;
  // The cores this reading has to itself, where other readings run beside
  // it (a job each); 0: the machine's. Fewer than three: no pieces.
  unsigned cores = 0;
};

struct Utf8ReadResult {
  DecodeStats stats;
};

// Reads the source from where it stands as `kind` (binary data is read as
// code page 437 text) and writes the text to `out`, which must be of the
// text form; the caller closes it. Failures of reading, writing or the
// scratch file are raised.
Utf8ReadResult read_as_utf8(ByteSource& source, DocumentKind kind, OutputStream& out,
                            const Utf8ReadOptions& options, const ReaderServices& services = {});

// The first malformed sequence of a file and how many there were, for one
// line of report per file however broken the file is.
class ProblemTally {
 public:
  ProblemSink sink() {
    return [this](const SequenceProblem& p) {
      if (count_++ == 0) first_ = p;
    };
  }
  std::uint64_t count() const { return count_; }
  const std::optional<SequenceProblem>& first() const { return first_; }
  // "malformed sequence at offset 12: ...; 3 more malformed sequences"; empty when none.
  std::string summary() const;

 private:
  std::optional<SequenceProblem> first_;
  std::uint64_t count_ = 0;
};

}  // namespace kestra
