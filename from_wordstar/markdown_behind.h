#pragma once
// --markdown in three threads, for a file of more than one block: the
// decoding in one, the shaping of lines and the choice of emphasis in
// another, and the Markdown writer, with the output and the notes, in the
// caller's. The writer's calls are recorded in blocks and played to it in
// order, so it writes what it would have written with the renderer beside
// it. Failures come to the caller's thread as event_blocks.h says.
#include "from_wordstar/byte_source.h"
#include "from_wordstar/decoder.h"
#include "from_wordstar/markdown_render.h"
#include "from_wordstar/modern_lines.h"
#include "from_wordstar/note_store.h"
#include "platform/streams.h"

namespace kestra {

// What MarkdownRenderer(out, options, notes) writes of the text the
// decoder reads from `source`, then finish(); the decoder's stats. Done in
// the caller's thread alone where no other thread can be had.
DecodeStats render_markdown_behind(ByteSource& source, const DecodeOptions& decode,
                                   OutputStream& out, const ModernOptions& options,
                                   NoteStore& notes, const ProblemSink& problems);

}  // namespace kestra
