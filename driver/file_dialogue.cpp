// The file-name dialogue that starts every pass of a file cycle, the
// directory listing it offers, and the completion after each file.
#include "driver/program.h"
#include "platform/read_entry.h"

namespace kestra {

std::string ask_file_names(Program& p) {
  Console& c = p.console;
  ResumePoint resume = ResumePoint::WholeDialogue;
  for (;;) {
    FailureStep step = FailureStep::Other;
    try {
      if (resume == ResumePoint::WholeDialogue) {
        c.print_text("  ");
        std::string input = read_entry(p.ui, "File to convert: ", true);
        if (input.empty()) return input;
        if (input.front() == '?') {
          step = FailureStep::Listing;
          input = list_request(p, input);  // the input question is not asked again
        }
        step = FailureStep::OpenInput;
        p.channels.open_input(InputChannel, input);
        step = FailureStep::Other;
        c.print_text("        ");
      }
      for (;;) {
        const std::string output = read_entry(p.ui, "Convert to file: ", false);
        if (output.empty()) {
          c.print_line("");
          p.ui.beep();
          p.channels.close_all();
          break;
        }
        if (output.front() == '?') {
          step = FailureStep::Listing;
          list_request(p, output);
          step = FailureStep::Other;
          continue;
        }
        step = FailureStep::OpenOutput;
        p.channels.open_output(OutputChannel, output);
        return output;
      }
      resume = ResumePoint::WholeDialogue;
    } catch (const Failure&) {
      const std::optional<Recovery> recovery = recover(step);
      if (!recovery) throw;  // run_interactive ends the program with the report
      // While one failure is handled no other is: a failure in here goes
      // on to the report too.
      if (recovery->close == Recovery::Close::OutputChannel) {
        p.channels.close_channel(OutputChannel);
      } else {
        p.channels.close_all();
      }
      p.ui.beep();
      c.print_line(recovery->message);
      resume = recovery->resume;
    }
  }
}

std::string list_request(Program& p, std::string_view entry) {
  // "?b" and "?A:\DOCS" are the drive names b: and A:; "?" alone stays.
  const std::string name =
      entry.size() > 1 ? std::string(entry.substr(1, 1)) + ":" : std::string(entry);
  p.console.print_line("*3");
  list_directory(p, name + "*.*");
  p.console.print_line("");
  return name;
}

void list_directory(Program& p, std::string_view pattern) {
  Console& c = p.console;
  // Every failure comes before anything is printed.
  const std::vector<DirectoryMatch> matches = search_directory(p.drives, p.fs, pattern);
  for (const DirectoryMatch& match : matches) {
    const ShortName& e = match.short_name;
    for (char ch : e.name) c.put_char(static_cast<std::uint8_t>(ch));
    c.put_char(e.ext.front() != ' ' ? '.' : ' ');
    for (char ch : e.ext) c.put_char(static_cast<std::uint8_t>(ch));
    if (c.cursor_column() - 1 + 13 < Console::Columns)
      c.put_char(' ');
    else
      c.line_end();
  }
  if (c.cursor_column() != 1) c.line_end();
}

void complete_file(Program& p) {
  Console& c = p.console;
  p.channels.close_all();
  c.print_line("");
  c.print_line("");
  c.print_line("                      FILE CONVERSION COMPLETED");
  c.print_line("                      =========================");
  c.print_line("");
  c.print_line("To return to menu give a null (CR) response to the filename request.");
  c.print_line("");
  // The cycle that called us starts its next pass; the conversion mode
  // always names that same cycle.
}

}  // namespace kestra
