// Start-up, the notice and the main menu, with a scripted keyboard.
#include <gtest/gtest.h>

#include "support/program_run.h"

namespace kestra::test {
namespace {

// Plays scripted keys into a fresh program run and then looks at the screen: row texts, colours,
// the cursor, bells and the clock's snapshots. The outcome stays unset while the program is still
// waiting when the keys run out, and is set once it has ended. A first key, usually a space, gets
// past the notice, so scripts for the menu begin with one. row() gives a row without its trailing
// spaces, row_text() with them; cells and cursor columns count from 1, while string positions
// count from 0.
TEST(Menu, NoticeWaitsForAKeyThatIsNotTakenAsAChoice) {
  ProgramRun run;
  run.play("");
  ASSERT_FALSE(run.outcome);
  // The prompt fills columns 41 to 66; the cursor at 68 leaves one blank column after it.
  EXPECT_EQ(run.row(22), std::string(40, ' ') + "Press any key to continue:");
  EXPECT_EQ(run.console.cell(22, 41).color, 15);
  EXPECT_EQ(run.console.cell(8, 41).color, 15);  // the address block
  EXPECT_EQ(run.console.row_text(8).substr(40, 20).size(), 20u);
  EXPECT_EQ(run.console.cursor_column(), 68);
  EXPECT_TRUE(run.console.cursor_visible());
  for (int r : {1, 2, 5, 11, 19}) EXPECT_EQ(run.row(r), "") << r;
  EXPECT_EQ(run.row(14), "");  // two spaces only
  for (int r = 1; r <= 21; ++r) EXPECT_LT(run.row(r).size(), 80u) << r;

  ProgramRun x_at_notice;  // x ends the notice wait only
  x_at_notice.play("x");
  EXPECT_FALSE(x_at_notice.outcome);
  EXPECT_NE(x_at_notice.find_row("Choose:"), 0);
}

TEST(Menu, FirstMenuShowsTheTermsAndPromptsOnRow24) {
  ProgramRun run;
  run.play(" ");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.row(15), "                 WORDSTAR CONVERSION ROUTINE");
  // The untrimmed text shows the title padded: 17 spaces, 27 characters and 4 spaces make the 48
  // compared.
  EXPECT_EQ(run.console.row_text(15).substr(0, 48), "                 WORDSTAR CONVERSION ROUTINE    ");
  EXPECT_EQ(run.row(17), "                  KESTRA  Rev 1.1   9/10/84");
  EXPECT_EQ(run.row(18), "                 " + std::string(27, '='));
  EXPECT_EQ(run.row(20), "                 O - OTHER file to WORDSTAR");
  EXPECT_EQ(run.row(21), "                 W - WORDSTAR to OTHER file");
  EXPECT_EQ(run.row(22), "                 x - exit");
  EXPECT_EQ(run.row(24), "         Choose:");
  EXPECT_EQ(run.console.cell(24, 10).color, 7);
  EXPECT_EQ(run.console.cursor_row(), 24);
  EXPECT_EQ(run.console.cursor_column(), 18);
  EXPECT_TRUE(run.console.cursor_visible());
  // Position 61 is column 62, where the bright text begins; the cell before it must be blank.
  EXPECT_EQ(run.console.row_text(25).substr(61, 17), "KESTRA by Velquin");
  EXPECT_EQ(run.console.cell(25, 62).color, 15);
  EXPECT_EQ(run.console.cell(25, 61).ch, ' ');
  // The terms fill rows 3 to 12, with no empty row among them and an indent of at least two
  // spaces.
  for (int r = 3; r <= 12; ++r) {
    EXPECT_EQ(run.row(r).substr(0, 2), "  ") << r;
    EXPECT_NE(run.row(r), "") << r;
  }
}

TEST(Menu, OtherKeysAreEchoedAtColumn18AndTheMenuIsDrawnAgain) {
  struct Case {
    const char* key;
    std::string echo;  // what row 24 shows from column 18 during the pause
  };
  // F1 echoes as two characters, the first a NUL, so the string needs its length given; without it
  // the text would end at once.
  const Case cases[] = {{"7", "7"}, {"<f1>", std::string("\0;", 2)}, {"q", "q"}};
  for (const Case& k : cases) {
    ProgramRun run;
    run.play(std::string(" ") + k.key);
    ASSERT_FALSE(run.outcome);
    ASSERT_FALSE(run.clock.snapshots.empty());
    // The pause after the echo shows the key behind the prompt.
    bool echoed = false;
    for (const std::string& shot : run.clock.snapshots) {
      // When the prompt isn't found, npos + 1 wraps to 0, which the next line takes as "not here".
      // Otherwise `at` is the row's first character and at + 17 is column 18, still within the
      // text because the pattern ends with the space in column 17.
      const std::size_t at = shot.find("\n         Choose: ") + 1;
      if (at != 0 && shot.compare(at + 17, k.echo.size(), k.echo) == 0)
        echoed = true;
    }
    EXPECT_TRUE(echoed) << k.key;
    // Then the whole menu again, still with the terms (no direction chosen).
    EXPECT_EQ(run.row(24), "         Choose:") << k.key;
    EXPECT_EQ(run.console.cursor_column(), 18);
  }
}

TEST(Menu, CtrlGRingsAsItIsEchoedAndTheMenuComesBack) {
  ProgramRun run;
  run.play(" <ctrl-g>");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.beeps(), 1u);
  EXPECT_EQ(run.console.rings(), 0) << "every ring was sounded";
  EXPECT_EQ(run.row(24), "         Choose:");
  EXPECT_EQ(run.console.cursor_column(), 18);
}

TEST(Menu, ALongPasteIsTheKeyTakenAndFifteenTypedAheadThenOneBell) {
  ProgramRun run;
  run.terminal.press(" ");
  // One key is taken and fifteen wait behind it, which gives 16 echoes; the x played after the
  // wait brings the pauses to 17.
  run.terminal.type(std::string(10'000, 'q'));  // pasted at the menu
  run.terminal.wait(std::chrono::seconds(1));
  run.play("x");
  ASSERT_TRUE(run.outcome);
  EXPECT_EQ(run.outcome->status, 0) << "x came next, once the paste was done with";
  EXPECT_EQ(run.clock.snapshots.size(), 17u) << "the pauses after 16 echoed keys and x";
  EXPECT_EQ(run.beeps(), 1u) << "one bell for the dropped keys";
  // A new FakeClock stands at the starting time, so the difference is the fake time the run used.
  EXPECT_LT(run.fake_clock.now() - FakeClock().now(), std::chrono::seconds(3));
}

TEST(Menu, AnHourAtTheMenuIsOneWaitForItsKey) {
  ProgramRun run;
  run.terminal.press(" ");
  run.terminal.wait(std::chrono::hours(1));
  run.terminal.press("x");
  run.play("");
  ASSERT_TRUE(run.outcome);
  EXPECT_EQ(run.outcome->status, 0);
  // A menu that polled for its key would count many more waits over the hour.
  EXPECT_EQ(run.terminal.waits(), 2u) << "one wait for the notice's key, one for the menu's";
}

TEST(Menu, EnterEndsTheEchoRowAndTheMenuComesBack) {
  ProgramRun run;
  run.play(" <enter>");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.row(24), "         Choose:");
  EXPECT_EQ(run.console.cursor_column(), 18);
}

TEST(Menu, ExitKeyInEitherCaseEndsWithStatusZeroAndAClearedScreen) {
  for (const char* key : {"x", "X"}) {
    ProgramRun run;
    run.play(std::string(" ") + key);
    ASSERT_TRUE(run.outcome) << key;
    EXPECT_EQ(run.outcome->status, 0);
    EXPECT_EQ(run.outcome->report, "");
    // An empty screen dumps as 25 line ends, one for each row.
    EXPECT_EQ(run.console.dump(), std::string(25, '\n'));
    EXPECT_EQ(run.console.cursor_row(), 2);  // end_program's line end
  }
}

TEST(Menu, AfterADirectionTheTermsAreGoneAndThePromptIsOnRow11) {
  ProgramRun run;
  // The o picks a direction and Enter brings the menu back. Title and prompt both stand 13 rows
  // higher than on the first menu: 15 becomes 2, and 24 becomes 11.
  run.play(" o<enter>");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.row(1), "");
  EXPECT_EQ(run.row(2), "                 WORDSTAR CONVERSION ROUTINE");
  EXPECT_EQ(run.row(11), "         Choose:");
  EXPECT_EQ(run.console.cursor_row(), 11);
  EXPECT_EQ(run.console.cursor_column(), 18);
}

}  // namespace
}  // namespace kestra::test
