// Hostile keyboard input through the whole program: a paste far longer than
// an entry, escape sequences that are unknown, broken or cut off, and bytes
// that are not UTF-8. The entry takes what it can, refuses the rest with a
// chirp (one per burst, so a long paste costs no time), and nothing of a
// bad sequence turns into a typed character.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_run.h"

namespace kestra::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view Prompt = "  File to convert: ";

std::size_t bells(const ProgramRun& run) {
  return std::count(run.terminal.output().begin(), run.terminal.output().end(), '\a');
}

// The notice, O, and the input question waiting.
void to_the_input_question(ProgramRun& run) {
  run.terminal.type(" ");
  run.terminal.wait(1s);
  run.terminal.type("o");
  run.terminal.wait(1s);
}

// The entry as the screen shows it, from the prompt to the last non-blank
// cell of the rows it runs over.
std::string entry_on_screen(const ProgramRun& run) {
  const int row = run.find_row(Prompt);
  if (row == 0) return "(no prompt)";
  std::string text;
  for (int r = row; r <= 24; ++r) text += run.console.row_text(r);
  text = text.substr(Prompt.size());
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(HostileInput, ALongPasteFillsTheEntryAndTheRestIsRefusedAtOnce) {
  struct Case {
    const char* what;
    int bursts;  // the paste as it arrives: in one piece or in several
  };
  const Case cases[] = {{"one burst", 1}, {"three bursts", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun quiet;  // the same dialogue without the paste
    to_the_input_question(quiet);
    quiet.play("<esc>");
    ASSERT_FALSE(quiet.outcome);

    const std::string paste(10'000, 'q');
    const auto paste_into = [&](ProgramRun& run) {
      to_the_input_question(run);
      const std::size_t piece = paste.size() / c.bursts;
      for (int b = 0; b < c.bursts; ++b) {
        run.terminal.type(std::string_view(paste).substr(
            b * piece, b + 1 == c.bursts ? std::string::npos : piece));
        run.terminal.wait(200ms);
      }
    };

    ProgramRun run;
    paste_into(run);
    run.play("");
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(entry_on_screen(run), std::string(255, 'q'));
    EXPECT_EQ(bells(run), static_cast<std::size_t>(c.bursts)) << "one chirp per burst";
    EXPECT_LT(run.fake_clock.now() - quiet.fake_clock.now(), 200ms * c.bursts + 500ms)
        << "the refused keys took time";

    // Nothing of the paste is left over: Esc empties the entry, and the
    // dialogue goes on as usual.
    ProgramRun after;
    after.dir.write_file("in.txt", "Pasted over\r\n\x1a");
    paste_into(after);
    after.play("<esc>in.txt<enter>out.ws<enter>");
    ASSERT_FALSE(after.outcome);
    EXPECT_NE(after.find_row("  File to convert: in.txt        Convert to file: out.ws"), 0)
        << after.console.dump();
    EXPECT_NE(after.find_row("FILE CONVERSION COMPLETED"), 0);
    EXPECT_EQ(after.dir.read_file("out.ws").substr(0, 16), std::string("Pasted over \r\n\r\n"));
  }
}

TEST(HostileInput, BadSequencesAndBytesTypeNothingOfThemselves) {
  struct Case {
    const char* what;
    std::vector<std::string_view> pieces;  // typed with a pause after each
    std::string entry;
  };
  const Case cases[] = {
      {"unknown CSI key", {"a\x1b[99~b"}, "ab"},
      {"terminal reply and private modes", {"\x1b[?1049h\x1b[12;40R\x1b[>0;95;0cc"}, "c"},
      {"bracketed paste markers", {"\x1b[200~paste\x1b[201~"}, "paste"},
      {"sequence cut off, then a pause", {"d\x1b[1;", "e"}, "de"},
      {"sequence cut off by another", {"\x1b[1\x1b[Cf"}, "f"},
      {"overlong sequence", {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13A", "g"}, "g"},
      {"old mouse report", {"\x1b[M !!h"}, "h"},
      {"a lone Esc clears the entry", {"xyz\x1b", "i"}, "i"},
      {"invalid UTF-8", {"j\xff\xfe\xc3(\xe2\x82k\xc0\xaf\xed\xa0\x80l"}, "j(kl"},
      {"UTF-8 without a glyph", {"m\xe2\x82\xac\xf0\x9f\x98\x80n"}, "mn"},
      {"UTF-8 with a glyph", {"\xc3\xa9\xc2\xa3"}, "\x82\x9c"},
      {"a null byte", {std::string_view("o\0p", 3)}, "op"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run;
    to_the_input_question(run);
    for (std::string_view piece : c.pieces) {
      run.terminal.type(piece);
      run.terminal.wait(200ms);
    }
    run.play("");
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(entry_on_screen(run), c.entry) << run.console.dump();
  }
}

}  // namespace
}  // namespace kestra::test
