// The description screens of the two directions, the three option
// questions of the WordStar-to-plain direction and its summary.
#include <array>
#include <string_view>

#include "driver/program.h"
#include "driver/screen_text.h"

namespace kestra {
namespace {

constexpr std::array<std::string_view, 5> CycleNotice = {
    "  KESTRA does not exit to the system when a file is converted so",
    "  that many files can be processed at a time. The menu is dropped ",
    "  following the first set of responses, as it is assumed that all ",
    "  conversions will follow the same style. If you need to return ",
    "  to the menu, give a null (CR) response to the filename request.",
};

// The summary prints this same table whether the codes are to be identified or stripped; only the
// line above it differs.
constexpr std::array<std::string_view, 7> CodeLegend = {
    "   ^A = Alternate Pitch    ^H = Overprint Char   ^R = User Code 4 ",
    "   ^B = Bold Print         ^I = Tab              ^S = Underline     ",
    "   ^C = Printing Pause     ^J = Line Feed Only   ^T = Superscript   ",
    "   ^D = Double Strike      ^M = Overprint Line   ^V = Subscript     ",
    "   ^E = User Code 3        ^N = Normal Pitch     ^W = User Code 2   ",
    "   ^F = Phantom Space      ^P = Proportional     ^X = Strikeout    ",
    "   ^G = Phantom Rubout     ^Q = User Code 1      ^Y = Change Color ",
};

}  // namespace

// Asks nothing and leaves the neuter options alone: apart from the text shown, it only records the
// direction in conversion_mode.
void plain_to_wordstar_screen(Program& p) {
  Console& c = p.console;
  new_screen(p);
  p.conversion_mode = ConversionMode::PlainToWordStar;
  c.print_line("");
  c.print_line("");
  c.print_line("OTHER to WORDSTAR converts a standard DOS file into WS format -");
  c.print_line("");
  print_lines(c, CycleNotice);
  c.print_line("");
  c.print_line("  This routine endeavours to produce a file usable by WS, with ");
  c.print_line("  'soft' carriage returns for paragraph definition. This is done ");
  c.print_line("  by selectively replacing 'hard' carriage returns (0D) with soft ");
  c.print_line("  CRs (8D).");
  c.print_line("");
  c.print_line("  Hard CRs are preserved when:");
  c.print_line("     a) there is a blank line between paragraphs   ");
  c.print_line("     b) the first character in the line is a space ");
  c.print_line("     c) the first character in the line is a period");
  c.print_line("     d) the first character in the line is a Tab   ");
  c.print_line("");
  c.print_line("");
}

// Puts a two-way question and returns true or false according to which set holds the key pressed.
// There is no default: any other key, Enter included, beeps and brings both lines up again.
// Matching is exact, so callers list both cases of a letter, as in "Ss" and "Hh".
bool ask_option(Program& p, std::string_view first_line, std::string_view second_line,
                std::string_view true_letters, std::string_view false_letters) {
  Console& c = p.console;
  for (;;) {
    c.print_line(first_line);
    c.print_text(second_line);
    Key key;
    // Turns without a key are passed over here, so they neither echo nor beep.
    do key = p.ui.poll_key(); while (key.none());
    // Only the echoed key is shown in colour 15; 7 is set again before the question can be
    // repeated or the next text printed.
    c.set_color(15);
    echo_key(p, key);
    c.set_color(7);
    p.ui.pause();
    // An extended key is not compared with the letters, whatever its byte holds; it goes straight
    // to the beep.
    if (!key.is_extended()) {
      // The true set is tried first, so a letter given in both sets would count as true.
      if (true_letters.find(key.byte) != std::string_view::npos) return true;
      if (false_letters.find(key.byte) != std::string_view::npos) return false;
    }
    p.ui.beep();
  }
}

// Asks the three questions in turn and stores each answer in p.neuter_options as it comes. The
// summary reads those options back, so it has to follow the last question.
void wordstar_to_plain_dialogue(Program& p) {
  Console& c = p.console;
  new_screen(p);
  p.conversion_mode = ConversionMode::WordStarToPlain;
  c.print_line("");
  c.print_line("");
  c.print_line("WORDSTAR to DOS 'neuters' a Wordstar D (document) file - ");
  c.print_line("");
  print_lines(c, CycleNotice);
  c.print_line("");
  c.print_line("  You can choose to strip soft CRs or force hard CRs in their place.");
  c.print_line("     Note: 'Soft' hyphens at the end of lines are retained if ");
  c.print_line("           hard CRs are forced in place of soft CRs. All 'soft'");
  c.print_line("           hyphens are zapped when soft CRs are stripped.");
  c.print_line("");

  // S gives true and the soft returns are stripped; H gives false and hard ones take their place.
  p.neuter_options.strip_soft_returns =
      ask_option(p, "  Please input whether carriage returns ",
                 "              are to be Soft or Hard (S/H): ", "Ss", "Hh");

  c.print_line("");
  c.print_line("");
  c.print_line("  You can choose to strip or retain lines that contain dot commands.");
  c.print_line("     Note: MailMerge commands are not stripped out because they ");
  c.print_line("           have nothing to do with printing control.");
  c.print_line("");
  // S is again the true answer, and R, false, retains the lines.
  p.neuter_options.strip_dot_commands =
      ask_option(p, "  Please input whether dot commands are ",
                 "          to be Stripped or Retained (S/R): ", "Ss", "Rr");

  c.print_line("");
  c.print_line("");
  c.print_line("  You can choose to strip or identify the control characters that ");
  c.print_line("  Wordstar uses as its special codes. The identification is shown ");
  c.print_line("  as <<^*>>, where * is the WS character code.");
  c.print_line("");
  p.neuter_options.identify_codes =
      ask_option(p, "  Please input whether you wish to ",
                 "          Strip or Identify WS Codes (S/I): ", "Ii", "Ss");

  show_neuter_summary(p);
}

// Shows what the stored options will do and changes none of them, so every option must be set
// before the call. Answers of S, R and I, for example, give "Stripped.", "Retained." and
// "Identified:".
void show_neuter_summary(Program& p) {
  Console& c = p.console;
  const NeuterOptions& o = p.neuter_options;
  new_screen(p);
  c.print_line("");
  c.print_line("  All high order Bit 7 settings are zapped. ");
  c.print_line("  All 'null' characters (x'00') are stripped.");
  c.print_line("  All 'hard' spaces (^O) are converted to spaces.");
  c.print_line("  If Identify not set, all Tabs are converted to spaces.");
  // Printed without a line end so that the ending chosen by the option completes the same row; the
  // two sentences after it are built the same way.
  c.print_text("  'Soft' carriage returns will be ");
  c.print_line(o.strip_soft_returns ? "Stripped." : "converted to Hard.");
  c.print_text("  Dot commands for printing control will be ");
  c.print_line(o.strip_dot_commands ? "Stripped." : "Retained.");
  c.print_text("  The following Wordstar codes will be ");
  c.print_line(o.identify_codes ? "Identified:" : "Stripped:");
  print_lines(c, CodeLegend);
  c.print_line("");
  c.print_line("");
}

}  // namespace kestra
