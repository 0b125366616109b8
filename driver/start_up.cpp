// Start-up, the notice screen and the main menu.
#include <array>
#include <string_view>

#include "driver/program.h"
#include "driver/screen_text.h"
#include "platform/program_end.h"

namespace kestra {
namespace {

constexpr std::string_view NameLine = "KESTRA by Velquin";

// Our own terms; the layout (rows, columns, colours) is what users of the
// program have always seen.
constexpr std::array<std::string_view, 2> NoticeOpening = {
    "  KESTRA converts plain DOS text files to WordStar documents and back.",
    "  You may use, copy and share it freely, for any purpose, at no charge.",
};
constexpr std::array<std::string_view, 2> NoticeContribution = {
    "  If KESTRA saves you work, contributions of code, tests or sample",
    "  files are welcome; the README says how to send them to us:",
};
// Three lines of exactly 20 characters, drawn at column 41.
constexpr std::array<std::string_view, 3> AddressBlock = {
    "KESTRA project      ",
    "text <-> WordStar   ",
    "see the README file ",
};
constexpr std::array<std::string_view, 2> NoticeFaults = {
    "  Please report any fault you meet, with a file that shows it if you",
    "  can; we mend faults in the next release.",
};
constexpr std::array<std::string_view, 4> NoticeWarranty = {
    "  KESTRA comes with no warranty of any kind. Keep a copy of each file",
    "  you convert until you have checked the result: KESTRA never changes",
    "  the file it reads, but it replaces the output file you name without",
    "  asking first.",
};
constexpr std::array<std::string_view, 2> NoticeClosing = {
    "  Corrections and new releases are announced in the README.",
    "  Thank you for using KESTRA.",
};

constexpr std::array<std::string_view, 10> Terms = {
    "  KESTRA is free software: you may run it, copy it and give it away,",
    "  alone or with other programs, as long as these terms go with it",
    "  and nobody is charged for KESTRA itself.",
    "  It converts your files as they are: keep a copy of each original",
    "  until you have checked the converted file.",
    "  O turns a plain text file into a WordStar document whose paragraphs",
    "  flow; W turns a WordStar document into plain text; X leaves.",
    "  Faults and ideas are welcome: the README tells how to report them",
    "  and how to contribute to the project.",
    "  Choose a direction below to begin.",
};

constexpr std::array<std::string_view, 10> MenuLines = {
    "",
    "                 WORDSTAR CONVERSION ROUTINE    ",
    "      ",
    "                  KESTRA  Rev 1.1   9/10/84",
    "                 ===========================",
    "      ",
    "                 O - OTHER file to WORDSTAR ",
    "                 W - WORDSTAR to OTHER file ",
    "                 x - exit ",
    "",
};

}  // namespace

void new_screen(Program& p) {
  Console& c = p.console;
  c.clear_screen();
  c.locate(25, 62);
  c.set_color(15);
  c.print_text(NameLine);
  c.set_color(7);
  c.locate(1, 1);
}

Key wait_for_key(Program& p, int column) {
  // The PC's loop polls without waiting and places the cursor after each
  // poll; poll_key sleeps until a key comes, so the cursor is placed before
  // the first poll too and stands where the PC shows it while it waits.
  p.console.locate(std::nullopt, column, 1);
  Key key;
  do {
    key = p.ui.poll_key();
    p.console.locate(std::nullopt, column, 1);
  } while (key.none());
  return key;
}

void echo_key(Program& p, Key key) {
  // A control key acts as that control character does on the console:
  // Enter ends the row, Ctrl-L clears the screen, Ctrl-G rings.
  p.console.print_text(key.text());
  p.ui.sound_bells();
}

void show_notice(Program& p) {
  Console& c = p.console;
  c.clear_screen();
  c.print_line("");
  c.print_line("");
  print_lines(c, NoticeOpening);
  c.print_line("");
  print_lines(c, NoticeContribution);
  c.set_color(15);
  for (std::string_view line : AddressBlock) {
    c.locate(std::nullopt, 41);
    c.print_line(line);
  }
  c.set_color(7);
  c.print_line("");
  print_lines(c, NoticeFaults);
  c.print_line("  ");
  print_lines(c, NoticeWarranty);
  c.print_line("");
  print_lines(c, NoticeClosing);

  c.set_color(15);
  c.locate(std::nullopt, 41);
  c.print_text("Press any key to continue:  ");
  wait_for_key(p, 68);  // the key only ends the wait
  c.set_color(7);
}

void start_up(Program& p) {
  // The console is started and cleared by whoever built it, and the
  // conversion mode is None until a direction is chosen; from here on
  // every failure the dialogue does not recover from ends in
  // run_interactive with the report.
  p.console.clear_screen();
  show_notice(p);
  main_menu(p);
}

void main_menu(Program& p) {
  Console& c = p.console;
  for (;;) {
    new_screen(p);
    if (p.conversion_mode == ConversionMode::None) {
      c.print_line("");
      c.print_line("");
      print_lines(c, Terms);
      c.print_line("");
    }
    // The converter's own flags are reset by its cycle before each file.
    p.neuter_options = NeuterOptions{};
    print_lines(c, MenuLines);

    c.locate(std::nullopt, 10);
    c.print_text("Choose:");
    c.set_color(15);
    c.print_text("  ");
    const Key key = wait_for_key(p, 18);
    echo_key(p, key);
    c.set_color(7);
    p.ui.pause();

    if (key.is('X') || key.is('x')) {
      c.clear_screen();
      end_program(p);
    } else if (key.is('O') || key.is('o')) {
      plain_to_wordstar_screen(p);
      soften_cycle(p);
    } else if (key.is('W') || key.is('w')) {
      wordstar_to_plain_dialogue(p);
      neuter_cycle(p);
    }
  }
}

void end_program(Program& p) {
  p.console.line_end();
  p.channels.close_all();
  p.ui.present();
  throw NormalEnd{};
}

}  // namespace kestra
