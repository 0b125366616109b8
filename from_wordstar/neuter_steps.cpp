/*
 * Writes out the pieces of the character pass by steps that share NeuterState: text gathers in
 * pending_line, and a step sends it on with a line end, without one, or closed by a visible code.
 * Of the steps that write, only guard_long_line also clears pending_line; after the others the
 * caller must, or the same bytes go out again.
 */
#include "from_wordstar/neuter_steps.h"

#include <string_view>

namespace kestra {

namespace {

constexpr std::string_view LongLineWarning[] = {
    "  The input has reached 248 bytes without encountering a Wordstar ",
    "  end of line. This is an unnatural condition for Wordstar so the",
    "  input file is either non-WS or may be contaminated in some way.",
    "  Every * in the progress line indicates an occurrence. ",
};

}  // namespace

void reset_for_file(NeuterState& state) {
  state.read_ahead = false;
  state.dot_command_found = false;
  state.long_line_warned = false;
}

void flush_pending(const NeuterState& state, OutputStream& out) {
  out.write_text(state.pending_line);
}

void end_line_hard(const NeuterState& state, OutputStream& out, MarkSink& marks) {
  flush_pending(state, out);
  out.write_line({});
  marks.mark('H');
}

void end_line_soft(const NeuterState& state, OutputStream& out, MarkSink& marks) {
  flush_pending(state, out);
  marks.mark('s');
}

void show_code(NeuterState& state, std::uint8_t code, OutputStream& out) {
  // Adding 64 gives the code's letter: 1 becomes A, 26 becomes Z, 27 becomes [. The array has no
  // closing zero, so sizeof is exactly the six characters to append.
  const char shown[] = {'<', '<', '^', static_cast<char>(code + 64), '>', '>'};
  state.pending_line.append(shown, sizeof shown);
  flush_pending(state, out);
}

void expand_tab(NeuterState& state) {
  // At least one space is added: a length of 5 gets 3, a length of 8 gets 8 more.
  state.pending_line.append(8 - state.pending_line.size() % 8, ' ');
}

void guard_long_line(NeuterState& state, OutputStream& out, MarkSink& marks) {
  if (state.pending_line.size() < LongLineLimit) return;
  if (!state.long_line_warned) {
    marks.print_line({});
    for (std::string_view line : LongLineWarning) marks.print_line(line);
    state.long_line_warned = true;
  }
  marks.mark('*');
  // No line end is written, so the input line goes on unbroken in the output while its length is
  // counted from zero again.
  flush_pending(state, out);
  state.pending_line.clear();
}

void finish_output(const NeuterState& state, OutputStream& out, MarkSink& marks) {
  if (out.form() == OutputForm::text) {
    // For today's tools the text ends with its last line: no end-marker
    // line, and no empty line after a line end the document already has.
    out.write_text(state.pending_line);
    if (!out.at_line_start()) out.write_line({});
    marks.mark('H');
    return;
  }
  out.write_line(state.pending_line);
  marks.mark('H');
  out.write_line("\x1A");
}

}  // namespace kestra
