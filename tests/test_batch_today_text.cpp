// from-wordstar --modern and --markdown through the binary: the sample
// document as people read it today, outputs named .md under --output-dir,
// codes shown, text files, and notes that outgrow memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"
#include "support/ws5_fixtures.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs the built binary's from-wordstar and checks its exit status, its text and the names of its
// output files. For the sample document the expected text comes from the same reader run in this
// process, which shows that the command line sets the right options and passes the text on
// unchanged. Literal fragments are checked as well, since a mistake in the reader would appear on
// both sides of that comparison. The remaining tests build small inputs from control bytes and
// spell out or assemble what they expect.
std::string project_path() { return std::string(KESTRA_SOURCE_DIR) + "/tests/data/PROJECT.WS"; }

// What the reader makes of the file in this process, to compare with.
std::string read_in_process(const std::string& file, TextForm form) {
  // These options have to agree with the ones the binary sets for the same form, or the
  // comparisons fail even though the reader is right.
  ReadRun run;
  run.options.form = form;
  run.options.classic = {.strip_soft_returns = true, .strip_dot_commands = true};
  run.options.line_ends = LineEnds::lf;
  return read_utf8(file, run).text;
}

// The views point into text, so the string behind it must outlive them. Line feeds are left out,
// and one at the very end adds no empty line: "a\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// kestra from-wordstar --modern PROJECT.WS: no dot command, no double space
// from justification, no trailing space.
TEST(BatchTodayText, ModernProjectHasNoDotCommandsJustificationOrTrailingSpaces) {
  const BatchResult r = run_kestra({"from-wordstar", "--modern", project_path()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, read_in_process(test_data("PROJECT.WS"), TextForm::modern));
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  for (std::string_view line : lines_of(r.out)) {
    SCOPED_TRACE(std::string(line));
    EXPECT_FALSE(line.ends_with(' '));
    // The size test comes before line[1] and line[2] are read. Commands may be in either case, so
    // both letters are lowered, through unsigned char because tolower is undefined for negative
    // values and the text holds UTF-8 bytes.
    if (line.starts_with('.') && line.size() >= 3) {
      const std::string command{static_cast<char>(std::tolower(static_cast<unsigned char>(line[1]))),
                                static_cast<char>(std::tolower(static_cast<unsigned char>(line[2])))};
      EXPECT_TRUE(command != "pa" && command != "he" && command != "pn" && command != "sr" &&
                  command != "uj" && command != "lh");
    }
  }
  // The justified lines that the classic options left with double spaces.
  for (std::string_view justified : {"what could I discover in six weeks, given a logic analyser,",
                                     "analysis of the IEEE-488 bus using the logic analyser, my"})
    EXPECT_NE(r.out.find(justified), std::string::npos) << justified;
  // The heading keeps its indent: only trailing and justifying spaces go.
  EXPECT_TRUE(r.out.starts_with("                    I. INTRODUCTION AND AIMS\n")) << r.out.substr(0, 200);
}

TEST(BatchTodayText, MarkdownProjectHasItsEmphasis) {
  const BatchResult r = run_kestra({"from-wordstar", "--markdown", project_path(), "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_in_process(test_data("PROJECT.WS"), TextForm::markdown));
  // A backslash before the line feed is Markdown's hard line break, which keeps the two heading
  // lines apart within one paragraph.
  EXPECT_TRUE(r.out.starts_with("_**I. INTRODUCTION AND AIMS**_\\\n_(\"Investigate!\")_\n\n"))
      << r.out.substr(0, 200);
  EXPECT_NE(r.out.find("\n_**II. GETTING TO GRIPS WITH THE SYSTEM**_\n"), std::string::npos);
}

// Under --output-dir, --markdown names each output NAME.md unless --suffix
// says otherwise; --modern keeps the input's name.
TEST(BatchTodayText, MarkdownOutputsAreNamedMd) {
  TempDir dir;
  // The byte 02 switches bold on and off, and 8D before the line feed marks a soft return, so
  // "two" joins the line above in every expected text.
  dir.write_file("ONE.WS", "\x02One\x02 \x8D\ntwo\r\n");
  dir.write_file("TWO", "Two\r\n");
  dir.write_file("x.tar.ws", "x\r\n");
  const struct {
    std::vector<std::string> flags;
    std::vector<std::string> names;
    std::string one;
  } cases[] = {
      {{"--markdown"}, {"ONE.md", "TWO.md", "x.tar.md"}, "**One** two\n"},
      {{"--modern", "--markdown"}, {"ONE.md", "TWO.md", "x.tar.md"}, "**One** two\n"},
      {{"--markdown", "--suffix", ".markdown"}, {"ONE.markdown", "TWO.markdown", "x.tar.markdown"},
       "**One** two\n"},
      {{"--modern"}, {"ONE.WS", "TWO", "x.tar.ws"}, "One two\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.flags));
    const fs::path out = dir.path() / "out";
    // Each case starts without the directory, or names left by the case before would turn up in
    // the listing.
    fs::remove_all(out);
    std::vector<std::string> args = {"from-wordstar", "-q", "-t", out};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    for (const char* name : {"ONE.WS", "TWO", "x.tar.ws"}) args.push_back(dir / name);
    const BatchResult r = run_kestra(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename());
    // A directory is iterated in no set order. Sorted by bytes, capitals come first, so names[0]
    // is the output of ONE.WS, which the last check relies on.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(dir.read_file("out/" + c.names[0]), c.one);
  }
}

struct Case {
  const char* what;
  std::vector<std::string> flags;  // after from-wordstar
  std::string input;
  std::string out;
  std::string err;  // "" for none
};

TEST(BatchTodayText, ConvertsEachFormAsAFilter) {
  // Literals such as "\x02" "bold" are split because a hex escape takes in every hex digit that
  // follows, and b is one. With -i, --markdown still turns 02 into emphasis and shows only 01 as a
  // code, its angle brackets escaped so that Markdown does not read them as markup. In the text
  // file a line end stays a plain line feed, where a WordStar hard return inside a paragraph
  // becomes a backslash break.
  const Case cases[] = {
      {"--modern", {"--modern"}, ".he Head\x8D\nJustified\xA0 text \x8D\n\xA0 joined.\r\n.pa\r\x8A" "Next\r\n\x1A",
       "Justified text joined.\nNext\n", ""},
      {"--modern shows codes with -i", {"--modern", "-i"}, "A \x02" "bold\x02 word, \x01more text \x8D\nhere.\r\n",
       "A <<^B>>bold<<^B>> word, <<^A>>more text here.\n", ""},
      {"--markdown", {"--markdown"}, "\x13" "under \x02" "both\x13 bold\x02 *\r\nline\r\n\r\npara\r\n",
       "_under **both**_ **bold** \\*\\\nline\n\npara\n", ""},
      {"--markdown shows other codes with -i", {"--markdown", "-i"}, "A \x02" "bold\x02 word, \x01more text \x8D\nhere.\r\n",
       "A **bold** word, \\<\\<^A>>more text here.\n", ""},
      {"--markdown of a text file", {"--markdown"}, "caf\x82 *\r\nnext\r\n", "café \\*\nnext\n",
       "kestra: standard input: plain DOS text (code page 437): converted as text\n"},
      {"--markdown with notes", {"--markdown"},
       ws5_header(0x55, "PS") + "Text" + sequence(0x03, note_payload("the \x02note\x02")) + ".\r\n",
       "Text[^1].\n\n[^1]: the **note**\n", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<std::string> args = {"from-wordstar"};
    args.insert(args.end(), k.flags.begin(), k.flags.end());
    // No file is named in the arguments, so the input comes from standard input and the result
    // goes to standard output.
    const BatchResult r = run_kestra(args, from_pipe(k.input));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, k.out);
    EXPECT_EQ(r.err, k.err);
  }
}

// Notes past what memory holds wait in TMPDIR, in Markdown as in text.
TEST(BatchTodayText, ManyNotesWaitInTheTemporaryDirectory) {
  TempDir dir;
  std::string body;
  std::string md_notes;
  // The asterisks are literal text in the note, so the expected Markdown has them escaped. Each
  // expected line is 47 bytes plus twice the digits of its number, 162,786 bytes for all 3000.
  for (int i = 1; i <= 3000; ++i) {
    body += "w" + sequence(0x03, note_payload("note *" + std::to_string(i) + "* with some words to make it long"));
    md_notes += "[^" + std::to_string(i) + "]: note \\*" + std::to_string(i) + "\\* with some words to make it long\n";
  }
  dir.write_file("NOTES.WS5", ws5_header(0x55, "PS") + body + "\r\n");
  const BatchResult r = run_kestra({"from-wordstar", "--markdown", dir / "NOTES.WS5", dir / "NOTES.md"},
                                   with_environment({"TMPDIR=" + std::string(dir.path())}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string md = dir.read_file("NOTES.md");
  // Guards the test itself: with shorter or fewer notes it would pass without the notes ever
  // outgrowing the 65,536 bytes.
  ASSERT_GT(md_notes.size(), 64u * 1024) << "the notes outgrow memory";
  // Matching the whole tail shows that no note is lost, repeated or out of order, and that nothing
  // follows the last.
  EXPECT_TRUE(md.ends_with("\n\n" + md_notes));
  EXPECT_TRUE(md.starts_with("w[^1]w[^2]"));
}

}  // namespace
}  // namespace kestra::test
