// The program-wide failure handler and the failure report.
#include <string>

#include "driver/program.h"
#include "driver/program_ends.h"

namespace kestra {

ResumePoint recover(Program& p, const Failure& failure, FailureStep step) {
  if (step == FailureStep::Other) failure_report(p, failure);
  // While one failure is handled no other is: a failure in here ends the
  // program with its own report.
  try {
    switch (step) {
      case FailureStep::OpenInput:
        p.channels.close_all();
        p.ui.beep();
        p.console.print_line("   Input Filespec Error");
        return ResumePoint::WholeDialogue;
      case FailureStep::OpenOutput:
        p.channels.close_channel(OutputChannel);
        p.ui.beep();
        p.console.print_line("    Output Filespec Error");
        return ResumePoint::OutputQuestion;
      case FailureStep::Listing:
      case FailureStep::Other:
        break;
    }
    p.channels.close_all();
    p.ui.beep();
    p.console.print_line("   Disk Not Ready");
    return ResumePoint::WholeDialogue;
  } catch (const Failure& inner) {
    failure_report(p, inner);
  }
}

void failure_report(Program& p, const Failure& failure) {
  Console& c = p.console;
  const std::string text =
      std::string(message_text(failure.code())) + " in line " + std::to_string(failure.place());
  c.line_end();
  c.print_text(text);
  c.line_end();
  c.line_end();
  try {
    p.channels.close_all();
  } catch (const Failure&) {
    // Already on the way out with a report; a second one would hide it.
  }
  c.set_cursor_visible(true);
  p.ui.present();
  throw ReportEnd{"\n" + text + "\n"};
}

}  // namespace kestra
