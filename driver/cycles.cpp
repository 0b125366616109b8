// The two file cycles: one file after another under one set of answers,
// until Enter alone at "File to convert: ".
#include "driver/program.h"
#include "from_wordstar/neuter.h"
#include "to_wordstar/soften.h"

namespace kestra {

void soften_cycle(Program& p) {
  Console& c = p.console;
  for (;;) {
    if (ask_file_names(p).empty()) return;
    c.print_line("");
    c.print_line("Conversion in progress ...");
    c.print_line("");
    p.ui.begin_work();
    soften_file(p.channels.input(InputChannel), p.channels.output(OutputChannel), p.ui);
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
    neuter_file(p.channels.input(InputChannel), p.channels.output(OutputChannel),
                p.neuter_options, p.neuter_state, p.ui);
    complete_file(p);
  }
}

}  // namespace kestra
