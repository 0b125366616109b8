// The file-name dialogue, the listing, the completion and the recovery,
// through the whole program with a scripted keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/program_run.h"
#include "support/script.h"

namespace kestra::test {
namespace {

// One body line with its CR LF, then a 0x1A end mark. Converted it begins "Hello \r\n\r\n", ten
// bytes with a space before the line end and a second line end, so the first 12 bytes checked
// below also take in two 0x1A bytes.
constexpr const char* Text = "Hello\r\n\x1a";

TEST(Recover, OnlyTheStepDecidesAndOnlyThreeStepsAreRecovered) {
  using Close = Recovery::Close;
  // What recovery is expected for each step: which channels to close, what to print and where the
  // dialogue resumes. The dialogue tests further down see the same three outcomes on the screen.
  struct Case {
    FailureStep step;
    Close close;
    std::string_view message;
    ResumePoint resume;
  };
  // The leading blanks belong to the messages: three for the input and the listing, four for the
  // output. The screen rows compared below contain them.
  const Case cases[] = {
      {FailureStep::OpenInput, Close::AllChannels, "   Input Filespec Error",
       ResumePoint::WholeDialogue},
      {FailureStep::OpenOutput, Close::OutputChannel, "    Output Filespec Error",
       ResumePoint::OutputQuestion},
      {FailureStep::Listing, Close::AllChannels, "   Disk Not Ready", ResumePoint::WholeDialogue},
  };
  for (const Case& c : cases) {
    const std::optional<Recovery> r = recover(c.step);
    // Must stop the test on an empty result, because the next lines dereference it.
    ASSERT_TRUE(r) << c.message;
    EXPECT_EQ(r->close, c.close) << c.message;
    EXPECT_EQ(r->message, c.message);
    EXPECT_EQ(r->resume, c.resume) << c.message;
  }
  EXPECT_FALSE(recover(FailureStep::Other)) << "any other failure ends with the report";
}

TEST(FileDialogue, BothNamesStandOnOneLineAndTheFileIsConverted) {
  ProgramRun run;
  run.dir.write_file("a.txt", Text);
  // The space passes the notice and "o" picks the menu entry; the two names then answer the input
  // and the output question. The other scripts in these tests start the same way.
  run.play(" oa.txt<enter>a.ws<enter>");
  ASSERT_FALSE(run.outcome);  // waiting for the next file name
  const int line = run.find_row("  File to convert: a.txt        Convert to file: a.ws");
  // find_row gives 0 when no row holds the text. The rows below are all counted from this one, so
  // going on without it would only give misleading failures.
  ASSERT_NE(line, 0) << run.console.dump();
  EXPECT_EQ(run.row(line + 1), "");
  EXPECT_EQ(run.row(line + 2), "Conversion in progress ...");
  EXPECT_EQ(run.row(line + 3), "");
  EXPECT_EQ(run.row(line + 4), "");  // no marks for one body line
  EXPECT_EQ(run.row(line + 5), "");
  EXPECT_EQ(run.row(line + 6), "                      FILE CONVERSION COMPLETED");
  EXPECT_EQ(run.row(line + 7), "                      =========================");
  EXPECT_EQ(run.row(line + 8), "");
  EXPECT_EQ(run.row(line + 9),
            "To return to menu give a null (CR) response to the filename request.");
  EXPECT_EQ(run.row(line + 10), "");
  EXPECT_EQ(run.row(line + 11), "  File to convert:");
  EXPECT_FALSE(run.channels.is_open(InputChannel));
  EXPECT_EQ(run.dir.read_file("a.ws").substr(0, 12), "Hello \r\n\r\n\x1a\x1a");
  // The ten bytes of text are filled up to one whole 128-byte record.
  EXPECT_EQ(run.dir.read_file("a.ws").size(), 128u);
}

TEST(FileDialogue, EnterAloneAtTheInputQuestionGoesBackToTheMenu) {
  ProgramRun run;
  run.play(" o<enter>");
  ASSERT_FALSE(run.outcome);
  // The menu's prompt on row 11 shows that the menu is back, and the empty outcome above that the
  // program has not ended.
  EXPECT_EQ(run.row(11), "         Choose:");
  EXPECT_FALSE(run.channels.is_open(InputChannel));
}

TEST(FileDialogue, EnterAloneAtTheOutputQuestionClosesTheInputAndStartsAgain) {
  ProgramRun run;
  run.dir.write_file("a.txt", Text);
  run.play(" oa.txt<enter><enter>");
  ASSERT_FALSE(run.outcome);
  const int line = run.find_row("  File to convert: a.txt        Convert to file:");
  ASSERT_NE(line, 0) << run.console.dump();
  EXPECT_EQ(run.row(line + 1), "");
  EXPECT_EQ(run.row(line + 2), "  File to convert:");
  // The input was already open when the output question was asked, so giving up there has to close
  // it before a new input name is taken.
  EXPECT_FALSE(run.channels.is_open(InputChannel));
  EXPECT_EQ(run.beeps(), 1u);
}

TEST(FileDialogue, AMissingInputFileIsAnsweredOnTheSameLine) {
  ProgramRun run;
  run.play(" onope.txt<enter>");
  ASSERT_FALSE(run.outcome);
  const int line = run.find_row("  File to convert: nope.txt   Input Filespec Error");
  ASSERT_NE(line, 0) << run.console.dump();
  EXPECT_EQ(run.row(line + 1), "  File to convert:");
  EXPECT_EQ(run.beeps(), 1u);
}

TEST(FileDialogue, AnOutputThatCannotBeCreatedAsksForTheOutputAgain) {
  // A directory, a name with nothing before its period, and the open input itself in three
  // spellings: as typed, in capitals and through "./". The last three must be refused before the
  // file is emptied for writing.
  for (const char* bad : {"sub", ".bad", "a.txt", "A.TXT", "./a.txt"}) {
    ProgramRun run;
    run.dir.write_file("a.txt", Text);
    std::filesystem::create_directory(run.dir.path() / "sub");
    run.play(std::string(" oa.txt<enter>") + bad + "<enter>");
    ASSERT_FALSE(run.outcome);
    const int line = run.find_row("    Output Filespec Error");
    ASSERT_NE(line, 0) << bad << "\n" << run.console.dump();
    // find_row also matches within a row; comparing the whole row proves that nothing stands
    // before or after the message.
    EXPECT_EQ(run.row(line), "    Output Filespec Error") << bad;
    EXPECT_EQ(run.row(line + 1), "Convert to file:") << bad;
    // Only the output question is repeated, so the input has to stay open for the next answer.
    EXPECT_TRUE(run.channels.is_open(InputChannel)) << bad;
    EXPECT_EQ(run.dir.read_file("a.txt"), Text) << bad;
  }
}

TEST(FileDialogue, AGoodOutputNameAfterARefusedOneConvertsTheOpenInput) {
  ProgramRun run;
  run.dir.write_file("a.txt", Text);
  // No input name is typed again after ".bad" is refused, so b.ws can only be filled from the
  // input that stayed open.
  run.play(" oa.txt<enter>.bad<enter>b.ws<enter>");
  ASSERT_FALSE(run.outcome);
  EXPECT_TRUE(run.ever_showed("FILE CONVERSION COMPLETED"));
  EXPECT_EQ(run.dir.read_file("b.ws").substr(0, 12), "Hello \r\n\r\n\x1a\x1a");
}

TEST(FileDialogue, ListingAtTheInputQuestionThenOpensTheRequestAsAName) {
  ProgramRun run;
  run.dir.write_file("a.txt", Text);
  run.dir.write_file("b.ws", "x");
  run.dir.write_file("a_rather_long_name.text", "x");
  run.play(" o?<enter>");
  ASSERT_FALSE(run.outcome);
  const int line = run.find_row("  File to convert: ?*3");
  ASSERT_NE(line, 0) << run.console.dump();
  // Sorted by the short names; the long name shows as its 8.3 alias.
  EXPECT_EQ(run.console.row_text(line + 1).substr(0, 39),
            "A       .TXT A_RATH~1.TEX B       .WS  ");
  EXPECT_EQ(run.row(line + 2), "");
  // "?" is then opened as a file name, which names no file.
  EXPECT_EQ(run.row(line + 3), "   Input Filespec Error");
  EXPECT_EQ(run.row(line + 4), "  File to convert:");
}

TEST(FileDialogue, ListingsFillSixEntriesARow) {
  ProgramRun run;
  // Seven files, one more than a row holds, so that the listing has to start a second row.
  for (char c = 'a'; c <= 'g'; ++c) run.dir.write_file(std::string(1, c) + ".txt", "x");
  run.play(" o?<enter>");
  const int line = run.find_row("*3");
  ASSERT_NE(line, 0);
  // An entry takes 13 columns: 8 for the name, the period, 3 for the extension and a blank. Six of
  // them make 78, and two more blanks fill the 80-column row. row_text keeps those trailing
  // blanks, which row drops.
  EXPECT_EQ(run.console.row_text(line + 1),
            "A       .TXT B       .TXT C       .TXT D       .TXT E       .TXT F       .TXT   ");
  EXPECT_EQ(run.row(line + 2), "G       .TXT");
  EXPECT_EQ(run.row(line + 3), "");
}

TEST(FileDialogue, ListingAtTheOutputQuestionAsksForTheOutputAgain) {
  ProgramRun run;
  run.dir.write_file("a.txt", Text);
  std::filesystem::create_directory(run.dir.path() / "floppy");
  run.dir.write_file("floppy/old.ws", "x");
  // Drive B stands for the floppy directory, so "?b" must list old.ws and not a.txt from the run's
  // own directory.
  run.drives = Drives('C', {{'B', (run.dir.path() / "floppy").string()}});
  run.play(" oa.txt<enter>?b<enter>");
  ASSERT_FALSE(run.outcome);
  const int line = run.find_row("*3");
  ASSERT_NE(line, 0) << run.console.dump();
  // Here the mark has a row to itself, whereas at the input question it follows the request on the
  // same row.
  EXPECT_EQ(run.row(line), "*3");
  EXPECT_EQ(run.row(line + 1), "OLD     .WS");
  EXPECT_EQ(run.row(line + 2), "");
  EXPECT_EQ(run.row(line + 3), "Convert to file:");
  EXPECT_TRUE(run.channels.is_open(InputChannel));
}

TEST(FileDialogue, AListingThatFindsNothingIsDiskNotReadyAndStartsAgain) {
  struct Case {
    const char* keys;
  };
  const Case cases[] = {
      {" o?b<enter>"},               // an empty drive
      {" o?q<enter>"},               // a letter that names no directory
      {" oa.txt<enter>?b<enter>"},   // asked at the output question
  };
  for (const Case& k : cases) {
    ProgramRun run;
    run.dir.write_file("a.txt", Text);
    std::filesystem::create_directory(run.dir.path() / "empty");
    run.drives = Drives('C', {{'B', (run.dir.path() / "empty").string()}});
    run.play(k.keys);
    ASSERT_FALSE(run.outcome) << k.keys;
    const int line = run.find_row("   Disk Not Ready");
    ASSERT_NE(line, 0) << k.keys << "\n" << run.console.dump();
    // Only the end of the row is compared, which fits both layouts: the mark after the request at
    // the input question, and the mark alone at the output question.
    EXPECT_EQ(run.row(line - 1).substr(run.row(line - 1).size() - 2), "*3") << k.keys;
    EXPECT_EQ(run.row(line + 1), "  File to convert:") << k.keys;
    // In the third case a.txt was open when the listing failed; the whole dialogue starts again,
    // so it must be closed too.
    EXPECT_FALSE(run.channels.is_open(InputChannel)) << k.keys;
  }
}

TEST(FileDialogue, TypingTheShortAliasOfTheListingOpensTheLongFile) {
  ProgramRun run;
  run.dir.write_file("a_rather_long_name.text", Text);
  // The alias is typed in small letters although the listing shows capitals, and its extension is
  // cut from "text" to "tex".
  run.play(" oa_rath~1.tex<enter>out.ws<enter>");
  ASSERT_FALSE(run.outcome);
  EXPECT_TRUE(run.ever_showed("FILE CONVERSION COMPLETED")) << run.console.dump();
  EXPECT_EQ(run.dir.read_file("out.ws").substr(0, 6), "Hello ");
}

TEST(FileDialogue, AFailureDuringTheConversionEndsWithTheReport) {
  ProgramRun run;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "A line of some text\r\n";
  run.dir.write_file("a.txt", text);
  // Room for two 128-byte records, against 200 lines of 21 bytes, 4200 in all, so the disk fills
  // long before the input ends.
  run.fs.capacity = 256;
  run.play(" oa.txt<enter>a.ws<enter>");
  ASSERT_TRUE(run.outcome);
  EXPECT_EQ(run.outcome->status, 1);
  const std::string dump = run.console.dump();
  const std::size_t at = dump.find("Disk full in line ");
  ASSERT_NE(at, std::string::npos) << dump;
  EXPECT_EQ(dump[at - 1], '\n');
  EXPECT_EQ(run.outcome->report.substr(0, 19), "\nDisk full in line ");
  // On the normal screen as on the program's own: a line end, the report,
  // its line end and the further line end that ends the program.
  const std::size_t report_end = dump.find('\n', at);
  // The expected report is rebuilt from the screen, so the check holds whatever line number the
  // message names.
  EXPECT_EQ(run.outcome->report, "\n" + dump.substr(at, report_end - at) + "\n\n");
  EXPECT_EQ(run.console.cursor_row(), run.find_row("Disk full in line ") + 2);
  EXPECT_TRUE(run.console.cursor_visible());
  // The whole records that reached the disk stay; no end marker is added.
  EXPECT_EQ(run.dir.read_file("a.ws").size(), 256u);
  EXPECT_EQ(run.dir.read_file("a.txt"), text);
}

TEST(FileDialogue, KeysTypedWhileAFileConvertsAreKeptFifteenAtMost) {
  ProgramRun run;
  run.dir.write_file("a.txt", Text);
  kestra::play(run.terminal, " oa.txt<enter>a.ws<enter>");
  // Twenty letters: the fifteen from a to o are kept for the next question, and p to t are lost.
  run.terminal.type("abcdefghijklmnopqrst");  // while the file converts
  run.play("");
  ASSERT_FALSE(run.outcome);
  const int line = run.find_row("  File to convert: abcdefghijklmno");
  ASSERT_NE(line, 0) << run.console.dump();
  // The search above would also accept a longer entry; the whole row shows that no sixteenth
  // letter got in.
  EXPECT_EQ(run.row(line), "  File to convert: abcdefghijklmno");
  EXPECT_EQ(run.beeps(), 1u);
}

TEST(FileDialogue, TwoFilesInOneCycleThenBackToTheMenu) {
  ProgramRun run;
  run.dir.write_file("a.txt", Text);
  run.dir.write_file("b.txt", "Second\r\n\x1a");
  // The last Enter answers the third input question with nothing, which leads back to the menu.
  run.play(" oa.txt<enter>a.ws<enter>b.txt<enter>b.ws<enter><enter>");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.row(11), "         Choose:");
  EXPECT_EQ(run.dir.read_file("b.ws").substr(0, 12), "Second \r\n\r\n\x1a");
}

TEST(FileDialogue, CtrlCInAnEntryIsTheBreakEnd) {
  ProgramRun run;
  run.dir.write_file("a.txt", Text);
  // The break comes at the output question, while a.txt is open, so this way out has to close the
  // input as well.
  run.play(" oa.txt<enter>a<ctrl-c>");
  ASSERT_TRUE(run.outcome);
  EXPECT_NE(run.outcome->status, 0);
  EXPECT_EQ(run.outcome->report, "\n*Break*\n");
  const int line = run.find_row("*Break*");
  ASSERT_NE(line, 0);
  EXPECT_EQ(run.row(line), "*Break*");
  EXPECT_FALSE(run.channels.is_open(InputChannel));
  EXPECT_TRUE(run.console.cursor_visible());
}

}  // namespace
}  // namespace kestra::test
