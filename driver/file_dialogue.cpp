// The file-name dialogue that starts every pass of a file cycle, the
// directory listing it offers, and the completion after each file.
#include "driver/program.h"
#include "platform/read_entry.h"

namespace kestra {

const std::string& ask_file_names(Program& p) {
  Console& c = p.console;
  ResumePoint resume = ResumePoint::WholeDialogue;
  for (;;) {
    FailureStep step = FailureStep::Other;
    try {
      if (resume == ResumePoint::WholeDialogue) {
        c.print_text("  ");
        p.file_name = read_entry(p.ui, "File to convert: ", true);
        if (p.file_name.empty()) return p.file_name;
        if (p.file_name.front() == '?') {
          step = FailureStep::Listing;
          list_request(p);
        }
        step = FailureStep::OpenInput;
        p.channels.open_input(InputChannel, p.file_name);
        step = FailureStep::Other;
        c.print_text("        ");
      }
      for (;;) {
        p.file_name = read_entry(p.ui, "Convert to file: ", false);
        if (p.file_name.empty()) {
          c.print_line("");
          p.ui.beep();
          p.channels.close_all();
          break;
        }
        if (p.file_name.front() == '?') {
          step = FailureStep::Listing;
          list_request(p);
          step = FailureStep::Other;
          continue;
        }
        step = FailureStep::OpenOutput;
        p.channels.open_output(OutputChannel, p.file_name);
        return p.file_name;
      }
      resume = ResumePoint::WholeDialogue;
    } catch (const Failure& failure) {
      resume = recover(p, failure, step);
    }
  }
}

void list_request(Program& p) {
  if (p.file_name.size() > 1) p.file_name = p.file_name.substr(1, 1) + ":";
  p.console.print_line("*3");
  list_directory(p, p.file_name + "*.*");
  p.console.print_line("");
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
    if (c.cursor_column() - 1 + 13 < Console::columns)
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
