#pragma once
// --modern and --markdown over many cores, exactly. The file is cut into pieces at
// paragraph breaks, and each piece past the first is converted whole
// (decoded, shaped and written to memory) on a core of its own by a fresh
// conversion started as one is at such a break in most documents: after a
// line of text and an empty line, nothing on, no note open. Once the
// conversion that really read up to a piece's start is there, its state is
// compared with the one the piece was started from: equal, the piece's
// output is what that conversion would have written, and the piece's
// conversion goes on as the real one; not equal (a toggle or a dot command
// across the break, a note, a sequence over it, the text ended at a 1Ah),
// the piece is converted again by the real conversion. The output, the
// counts and the problems told are those of the conversion in one thread,
// for any input.
#include <cstddef>
#include <memory>
#include <optional>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/decoder.h"
#include "from_wordstar/modern_lines.h"
#include "from_wordstar/text_output.h"
#include "from_wordstar/utf8_reader.h"
#include "platform/streams.h"

namespace kestra {

// How a file is cut, and on how many cores.
struct ChunkPlan {
  std::size_t chunk_size = 0;  // about this many bytes a piece
  unsigned workers = 0;        // threads converting pieces
};

// The plan for this machine: none (nullopt) where it has too few cores,
// else `services`' own sizes where it gives them.
std::optional<ChunkPlan> chunk_plan(const ReaderServices& services);

// What came of a reading in pieces: its stats when it read the file; else,
// where none of the first pieces after the first could be kept, nothing
// written and `replay` the file from where `source` stood, to be read as a
// file not cut in pieces is; neither when no thread could be had, before
// anything was read.
struct ChunkedReading {
  std::optional<DecodeStats> stats;
  std::unique_ptr<ByteSource> replay;
};

// The text of `source` from where it stands, read as `decode` says and
// written as --modern text to `out`, which the caller closes. Failures are
// raised as the conversion in one thread raises them.
ChunkedReading read_modern_chunked(ByteSource& source, const DecodeOptions& decode,
                                   OutputStream& out, LineEnds line_ends,
                                   const ModernOptions& modern, const ReaderServices& services,
                                   const ChunkPlan& plan);

// The same as Markdown (--markdown).
ChunkedReading read_markdown_chunked(ByteSource& source, const DecodeOptions& decode,
                                     OutputStream& out, const ModernOptions& modern,
                                     const ReaderServices& services, const ChunkPlan& plan);

}  // namespace kestra
