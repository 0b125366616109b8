#pragma once
// The steps of the character pass that more than one file needs: the
// dot-command filter writes through flush_pending, the cycle resets the
// per-file flags, the tests call the steps one by one.
#include <cstdint>

#include "from_wordstar/neuter.h"
#include "platform/streams.h"
#include "platform/mark_sink.h"

namespace kestra {

// Writes pending_line as it is, no line end; the caller starts the next piece.
void flush_pending(const NeuterState& state, OutputStream& out);
// The piece, CR LF, mark "H".
void end_line_hard(const NeuterState& state, OutputStream& out, MarkSink& marks);
// The piece without a line end, mark "s".
void end_line_soft(const NeuterState& state, OutputStream& out, MarkSink& marks);
// "<<^" letter ">>" closes the piece; code is 1 to 29.
void show_code(NeuterState& state, std::uint8_t code, OutputStream& out);
// Spaces up to the next multiple of 8 of the piece's length.
void expand_tab(NeuterState& state);
// At LongLineLimit bytes the piece is written out, with "*" and (once per
// file) the warning.
void guard_long_line(NeuterState& state, OutputStream& out, MarkSink& marks);
// The last line, mark "H", and the end marker line 0x1A CR LF. In the text
// form of the output: the last line, if it holds anything, and its LF.
void finish_output(const NeuterState& state, OutputStream& out, MarkSink& marks);

}  // namespace kestra
