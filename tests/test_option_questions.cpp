// The description screens, the three option questions and the summary.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/program_run.h"
#include "support/script.h"

namespace kestra::test {
namespace {

// Plays scripted keys into a ProgramRun and checks the console rows, colors, cursor, beeps and
// converted files that result. In the scripts a blank leads to the menu, o or w picks a
// conversion, and after w three letters answer the questions on soft returns, dot commands and
// codes, in that order. File names follow once the summary stands. A run without an outcome is
// still waiting for keys, so the tests check that before they read the screen.
TEST(ModeScreens, OtherToWordStarScreenLeavesTheCursorOnRow23) {
  ProgramRun run;
  run.play(" o");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.row(3), "OTHER to WORDSTAR converts a standard DOS file into WS format -");
  EXPECT_EQ(run.console.row_text(6).substr(0, 66),
            "  that many files can be processed at a time. The menu is dropped ");
  EXPECT_EQ(run.row(20), "     d) the first character in the line is a Tab");
  EXPECT_EQ(run.row(23), "  File to convert:");
  EXPECT_EQ(run.console.row_text(25).substr(61, 17), "KESTRA by Velquin");
}

// The three texts are the endings of the summary lines. The options are not compared with the
// program's own; they serve to build the file the conversion should write.
struct SummaryCase {
  const char* answers;
  const char* soft;
  const char* dots;
  const char* codes;
  NeuterOptions options;
};

TEST(OptionQuestions, AnswersInEitherCaseSetTheOptionsAndTheSummary) {
  const SummaryCase cases[] = {
      {"ssi", "Stripped.", "Stripped.", "Identified:", {true, true, true}},
      {"SSI", "Stripped.", "Stripped.", "Identified:", {true, true, true}},
      {"hrs", "converted to Hard.", "Retained.", "Stripped:", {false, false, false}},
      {"HRS", "converted to Hard.", "Retained.", "Stripped:", {false, false, false}},
      {"hSs", "converted to Hard.", "Stripped.", "Stripped:", {false, true, false}},
  };
  for (const SummaryCase& k : cases) {
    ProgramRun run;
    // Write a WordStar file so the options can be seen in a conversion too.
    run.dir.write_file("a.ws", std::string("a\x02" "b\x8d\n.pa\r\nc\r\n\x1a"));
    run.play(std::string(" w") + k.answers + "a.ws<enter>a.txt<enter>");
    ASSERT_FALSE(run.outcome) << k.answers;
    // By now the file names have been entered and the conversion has run, so the summary is looked
    // for among everything shown, not just on the present screen.
    ASSERT_TRUE(run.ever_showed(std::string("  'Soft' carriage returns will be ") + k.soft))
        << k.answers;
    ASSERT_TRUE(run.ever_showed(std::string("  Dot commands for printing control will be ") +
                                k.dots));
    ASSERT_TRUE(run.ever_showed(std::string("  The following Wordstar codes will be ") + k.codes));
    // The expected file is put together from the options. For hSs it is ab CR LF c CR LF; for ssi
    // the soft return goes as well and the shown code stays, giving a<<^B>>bc CR LF.
    std::string expected = k.options.identify_codes ? "a<<^B>>b" : "ab";
    expected += k.options.strip_soft_returns ? "" : "\r\n";
    if (!k.options.strip_dot_commands) expected += ".pa\r\n";
    expected += "c\r\n";
    // Only the beginning is compared, because the pass adds its closing bytes after the last line.
    EXPECT_EQ(run.dir.read_file("a.txt").substr(0, expected.size()), expected) << k.answers;
  }
}

TEST(OptionQuestions, SummaryScreenLayout) {
  ProgramRun run;
  // Without a file name the run stops at the prompt, with the summary still on the screen.
  run.play(" wssi");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.row(2), "  All high order Bit 7 settings are zapped.");
  EXPECT_EQ(run.row(6), "  'Soft' carriage returns will be Stripped.");
  EXPECT_EQ(run.row(7), "  Dot commands for printing control will be Stripped.");
  EXPECT_EQ(run.row(8), "  The following Wordstar codes will be Identified:");
  EXPECT_EQ(run.row(9), "   ^A = Alternate Pitch    ^H = Overprint Char   ^R = User Code 4");
  EXPECT_EQ(run.row(15), "   ^G = Phantom Rubout     ^Q = User Code 1      ^Y = Change Color");
  EXPECT_EQ(run.row(16), "");
  EXPECT_EQ(run.row(17), "");
  EXPECT_EQ(run.row(18), "  File to convert:");
}

TEST(OptionQuestions, FirstQuestionStandsOnRows16And17AndEchoesInBrightWhite) {
  ProgramRun run;
  run.play(" w");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.row(3), "WORDSTAR to DOS 'neuters' a Wordstar D (document) file -");
  EXPECT_EQ(run.row(16), "  Please input whether carriage returns");
  EXPECT_EQ(run.row(17), "              are to be Soft or Hard (S/H):");
  EXPECT_EQ(run.console.cursor_row(), 17);
  // The prompt is 43 characters long and a blank follows it, so the answer is echoed in column 45.
  EXPECT_EQ(run.console.cursor_column(), 45);
  EXPECT_TRUE(run.console.cursor_visible());

  ProgramRun answered;
  answered.play(" ws");
  EXPECT_EQ(answered.console.cell(17, 45).ch, 's');
  EXPECT_EQ(answered.console.cell(17, 45).color, 15);
}

TEST(OptionQuestions, SecondQuestionOnRows23And24ThenTheScreenScrolls) {
  ProgramRun run;
  run.play(" ws");
  EXPECT_EQ(run.row(23), "  Please input whether dot commands are");
  EXPECT_EQ(run.row(24), "          to be Stripped or Retained (S/R):");
  // A second run is needed because the answer itself scrolls the screen. The second question's
  // last line moves from row 24 to row 17, while row 25 stays out of the scrolling and keeps the
  // name line.
  ProgramRun more;
  more.play(" wss");
  // From the answer on every row scrolls the rows above it.
  EXPECT_EQ(more.row(24), "          Strip or Identify WS Codes (S/I):");
  EXPECT_EQ(more.row(23), "  Please input whether you wish to");
  EXPECT_EQ(more.row(17), "          to be Stripped or Retained (S/R): s");
  EXPECT_EQ(more.console.row_text(25).substr(61, 17), "KESTRA by Velquin");
}

// A refused key is echoed, rings once and brings the same question again. The echo of x ends at
// column 45 and the question's first line has 39 characters; 84 columns do not fit on an 80-column
// row, so the question starts on the next one.
TEST(OptionQuestions, RefusedKeysBeepAndTheQuestionComesAgainWhereItFits) {
  struct Case {
    const char* keys;
    // Rows counted from the row of the first question's second line (17).
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // A letter that is no answer: the first line does not fit behind it.
      {"x", {"              are to be Soft or Hard (S/H): x",
             "  Please input whether carriage returns",
             "              are to be Soft or Hard (S/H):"}},
      // An extended key shows a blank and the glyph of its scan code.
      {"<f1>", {std::string("              are to be Soft or Hard (S/H): \0;", 46),
                "  Please input whether carriage returns",
                "              are to be Soft or Hard (S/H):"}},
      // Enter ends the row: no blank row before the question.
      {"<enter>", {"              are to be Soft or Hard (S/H):",
                   "  Please input whether carriage returns",
                   "              are to be Soft or Hard (S/H):"}},
  };
  for (const Case& k : cases) {
    ProgramRun run;
    run.play(std::string(" w") + k.keys);
    ASSERT_FALSE(run.outcome) << k.keys;
    for (std::size_t i = 0; i < k.rows.size(); ++i)
      EXPECT_EQ(run.row(17 + static_cast<int>(i)), k.rows[i]) << k.keys << " row " << i;
    EXPECT_EQ(run.beeps(), 1u) << k.keys;
  }
}

// Echoing Ctrl-G sounds the bell by itself, and the refusal sounds it again, hence two beeps for
// one key.
TEST(OptionQuestions, CtrlGRingsAtTheEchoAndThenAsTheRefusal) {
  ProgramRun run;
  run.play(" w<ctrl-g>");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.beeps(), 2u);
  // The bell fills no cell: the question comes again behind the echo.
  EXPECT_EQ(run.rows(16, 19), R"(  Please input whether carriage returns
              are to be Soft or Hard (S/H):
  Please input whether carriage returns
              are to be Soft or Hard (S/H):
)");
}

TEST(OptionQuestions, ALongPasteOfRefusedAnswersTakesSecondsNotMinutes) {
  // The same answers with and without 10,000 keys pasted before them.
  ProgramRun quiet, pasted;
  // Both runs take the same steps apart from the paste, so the difference between their clocks is
  // the cost of the pasted keys alone.
  for (ProgramRun* run : {&quiet, &pasted}) {
    kestra::play(run->terminal, " w");
    if (run == &pasted) run->terminal.type(std::string(10'000, 'x'));
    run->terminal.wait(std::chrono::seconds(1));
    run->play("s");
    ASSERT_FALSE(run->outcome);
    // The second question shows that the s typed after the paste was taken as an answer and not
    // lost among the refused keys.
    EXPECT_EQ(run->row(24), "          to be Stripped or Retained (S/R):")
        << "s answered the first question";
  }
  // Typed while the W screen was drawn: 15 are kept and refused in turn.
  EXPECT_EQ(pasted.beeps(), 15u + 1u) << "15 refused answers and one bell for the dropped keys";
  // This is time on the fake clock, so the limit does not depend on the speed of the machine.
  EXPECT_LT(pasted.fake_clock.now() - quiet.fake_clock.now(), std::chrono::seconds(4));
}

// The echo of Ctrl-L acts as a form feed. It wipes row 25 too, which ordinary scrolling leaves
// alone, and the repeated question begins on row 1.
TEST(OptionQuestions, FormFeedClearsTheScreenAndTheQuestionStartsAtTheTop) {
  ProgramRun run;
  run.play(" w<ctrl-l>");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.row(1), "  Please input whether carriage returns");
  EXPECT_EQ(run.row(2), "              are to be Soft or Hard (S/H):");
  EXPECT_EQ(run.row(25), "");  // the name line went with the rest
}

// Here the echo also ends at column 45, but this question's first line has only 34 characters.
// Together they make 79, so it follows on the same row, unlike the first question after a refused
// letter.
TEST(OptionQuestions, ThirdQuestionFitsBehindARefusedLetter) {
  ProgramRun run;
  run.play(" wssx");
  ASSERT_FALSE(run.outcome);
  // The screen has scrolled by now, so the rows are counted back from the cursor and not given as
  // fixed numbers.
  const int line = run.console.cursor_row();
  EXPECT_EQ(run.row(line), "          Strip or Identify WS Codes (S/I):");
  EXPECT_EQ(run.row(line - 1), "");
  EXPECT_EQ(run.row(line - 2),
            "          Strip or Identify WS Codes (S/I): x  Please input whether you wish to");
}

// Enter at the empty file prompt leads back to the menu, where w starts the questions again. The
// first round strips soft returns and the second forces them hard. Had the first answer survived,
// the file would begin with ab CR LF and not with a CR LF b CR LF.
TEST(OptionQuestions, ChoosingWAgainAsksAfreshWithNothingCarriedOver) {
  ProgramRun run;
  run.dir.write_file("a.ws", std::string("a\x8d\nb\r\n\x1a"));
  run.play(" wssi<enter>whrsa.ws<enter>a.txt<enter>");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.dir.read_file("a.txt").substr(0, 6), "a\r\nb\r\n");
}

}  // namespace
}  // namespace kestra::test
