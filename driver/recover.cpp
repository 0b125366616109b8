// The program-wide failure handling: what a failed step of the dialogue
// calls for, and the report that ends the program on any other failure.
#include <string>

#include "driver/program.h"

namespace kestra {

std::optional<Recovery> recover(FailureStep step) {
  switch (step) {
    case FailureStep::OpenInput:
      return Recovery{Recovery::Close::AllChannels, "   Input Filespec Error",
                      ResumePoint::WholeDialogue};
    case FailureStep::OpenOutput:
      // The input stays open for the output question asked again.
      return Recovery{Recovery::Close::OutputChannel, "    Output Filespec Error",
                      ResumePoint::OutputQuestion};
    case FailureStep::Listing:
      // Whatever went wrong, a missing file included: the drive is not ready.
      return Recovery{Recovery::Close::AllChannels, "   Disk Not Ready",
                      ResumePoint::WholeDialogue};
    case FailureStep::Other:
      break;
  }
  return std::nullopt;
}

RunOutcome failure_report(Program& p, const Failure& failure) {
  Console& c = p.console;
  const std::string text =
      std::string(message_text(failure.code())) + " in line " + std::to_string(failure.place());
  // A line end, the text and its line end, and the further line end that
  // ends the program; the copy for the normal screen has all three.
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
  return RunOutcome{1, "\n" + text + "\n\n", 0};
}

}  // namespace kestra
