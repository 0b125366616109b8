// The two file cycles: one file after another under one set of answers,
// until Enter alone at "File to convert: ".
#include "driver/program.h"
#include "from_wordstar/neuter.h"
#include "to_wordstar/soften.h"

namespace kestra {
namespace {

// Converts the open input into the open output, the screen's marks kept
// in step with the output's writes (see Ui::handed_over).
template <typename Convert>
void convert_file(Program& p, Convert convert) {
  InputStream& in = p.channels.input(InputChannel);
  OutputStream& out = p.channels.output(OutputChannel);
  out.watch_writes(&p.ui);
  // The output is about the size of the input: its room set aside at once
  // is written faster than room found a page at a time.
  if (in.identity().size > DefaultBlockSize) out.reserve(in.identity().size);
  try {
    convert(in, out);
    p.ui.take_marks();
  } catch (const Failure&) {
    p.ui.take_marks();
    // A block handed over before this failure came was written, or failed,
    // first: then that is the failure the conversion met.
    out.settle();
    throw;
  } catch (...) {
    p.ui.take_marks();
    // Stopped: the marks of what reached the file are shown before
    // anything else is. A block that failed has left the output as a
    // failed write leaves it, and the stop goes on.
    try {
      out.settle();
    } catch (const Failure&) {
    }
    throw;
  }
}

}  // namespace

void soften_cycle(Program& p) {
  Console& c = p.console;
  for (;;) {
    if (ask_file_names(p).empty()) return;
    c.print_line("");
    c.print_line("Conversion in progress ...");
    c.print_line("");
    p.ui.begin_work();
    convert_file(p, [&](InputStream& in, OutputStream& out) { soften_file(in, out, p.ui); });
    complete_file(p);
  }
}

void neuter_cycle(Program& p) {
  Console& c = p.console;
  for (;;) {
    reset_for_file(p.neuter_state);
    if (ask_file_names(p).empty()) return;
    c.print_line("");
    c.print_line("Conversion in progress...");
    c.print_line("");
    p.ui.begin_work();
    convert_file(p, [&](InputStream& in, OutputStream& out) {
      neuter_file(in, out, p.neuter_options, p.neuter_state, p.ui);
    });
    complete_file(p);
  }
}

}  // namespace kestra
