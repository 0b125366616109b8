// The Markdown writer: each rule on a small decoded document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "from_wordstar/markdown_writer.h"
#include "platform/streams.h"
#include "fuzz/markdown_checks.h"
#include "support/kept_inputs.h"
#include "support/markdown_cases.h"
#include "support/markdown_script.h"
#include "support/memory_files.h"

namespace kestra {
namespace {

using test::MarkdownCase;

class Writes : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(Writes, TheExpectedMarkdown) {
  const MarkdownCase& c = GetParam();
  EXPECT_EQ(test::markdown_of(c.script), c.markdown);
}

// However the reader cuts the text into calls.
TEST_P(Writes, TheSameMarkdownOneCharacterAtATime) {
  const MarkdownCase& c = GetParam();
  EXPECT_EQ(test::markdown_of(c.script, test::Pieces::code_points), c.markdown);
}

// A writer that writes straight into an output stream's blocks: here
// blocks of two records, so that the stream's window reaches past a block
// (or several) again and again.
std::string markdown_in_stream(std::string_view script, test::Pieces pieces = test::Pieces::runs) {
  std::string file;
  OutputStream out(std::make_unique<test::MemoryOutput>(file), 2 * RecordSize, OutputForm::text);
  MarkdownWriter writer(out);
  test::play_markdown(script, writer, pieces);
  writer.finish();
  out.close();
  return file;
}

TEST_P(Writes, TheSameMarkdownStraightIntoAStream) {
  const MarkdownCase& c = GetParam();
  EXPECT_EQ(markdown_in_stream(c.script), c.markdown);
  EXPECT_EQ(markdown_in_stream(c.script, test::Pieces::code_points), c.markdown);
}

INSTANTIATE_TEST_SUITE_P(Cases, Writes, ::testing::ValuesIn(test::MarkdownCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer used as the reader will use it: output goes to the sink in
// pieces as it grows, all of it by finish(), and finish() twice is once.
TEST(MarkdownWriter, PassesLongOutputOnInPiecesAndFinishesOnce) {
  StringMarkdownSink sink;
  MarkdownWriter writer(sink);
  std::string expected;
  for (int line = 0; line < 4000; ++line) {
    writer.style(MarkdownWriter::Toggle::bold, true);
    writer.text("line ");
    writer.text(std::to_string(line));
    writer.style(MarkdownWriter::Toggle::bold, false);
    writer.text(" & more *text*");
    writer.line_end();
    expected += "**line " + std::to_string(line) + "** & more \\*text\\*\n";
  }
  EXPECT_FALSE(sink.text.empty()) << "nothing passed on before the end";
  EXPECT_LT(sink.text.size(), expected.size());
  writer.finish();
  writer.finish();
  EXPECT_EQ(sink.text, expected);
}

// A paragraph longer than what the writer holds back, with an `&` near
// where it cuts, comes out as one line all the same.
TEST(MarkdownWriter, LongParagraphWithReferencesEverywhere) {
  std::string paragraph;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    paragraph += i % 2 ? "x&amp; " : "AT&T ";
    expected += i % 2 ? "x\\&amp; " : "AT&T ";
  }
  expected.pop_back();
  EXPECT_EQ(test::markdown_of(paragraph), expected + "\n");
  EXPECT_EQ(test::markdown_of(paragraph, test::Pieces::code_points), expected + "\n");
  EXPECT_EQ(markdown_in_stream(paragraph), expected + "\n");
}

// What is larger than a stream's window at once: a long run of text with
// characters to escape all through it, a long run of spaces held inside a
// line, many empty lines, a long note, all as they are through a sink.
TEST(MarkdownWriter, WritesLongPiecesStraightIntoAStreamAsThroughASink) {
  std::string text;
  for (int i = 0; i < 900; ++i) text += i % 7 ? "word " : "*a_b* &amp; ";
  const std::string scripts[] = {
      "x" + text + "y",
      "x" + std::string(5000, ' ') + "y",
      "\x02bold" + std::string(3000, ' ') + "\x02 after",
      "a" + std::string(3000, '\n') + "b",
      "body{1}\n{1:" + text + "}\nmore",
      std::string(3000, '*'),
  };
  for (const std::string& script : scripts) {
    const std::string expected = test::markdown_of(script);
    EXPECT_EQ(markdown_in_stream(script), expected) << script.substr(0, 40);
    EXPECT_EQ(markdown_in_stream(script, test::Pieces::code_points), expected) << script.substr(0, 40);
  }
}

// Text is looked at many bytes at a time: a character that needs a
// backslash is found wherever it stands in a piece, first, last, or either
// side of a run of sixteen or thirty-two, and so are the ones after it.
TEST(MarkdownWriter, EscapesWhereverTheCharacterStandsInAPiece) {
  for (const char special : std::string_view("\\*_~`[]<")) {
    for (std::size_t size = 1; size <= 70; ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'a');
        std::string expected(size, 'a');
        text[at] = special;
        expected.insert(at, 1, '\\');
        expected[at + 1] = special;
        if (at + 9 < size) {
          text[at + 9] = special;
          expected.insert(at + 10, 1, '\\');
          expected[at + 11] = special;
        }
        std::string script = "x" + text;
        EXPECT_EQ(test::markdown_of(script), "x" + expected + "\n") << size << ' ' << at;
      }
    }
  }
  // `^` is looked at as the others are, and stays as it is.
  EXPECT_EQ(test::markdown_of("x" + std::string(40, '^') + "a"), "x" + std::string(40, '^') + "a\n");
}

// The fuzz target's seeds and findings, checked in every build.
TEST(MarkdownFuzzInputs, PassTheCheck) {
  test::expect_kept_inputs_pass("markdown", fuzz::check_markdown);
}

// The check finds what it is there to find.
TEST(MarkdownFuzzInputs, CheckFindsBrokenLines) {
  for (std::string_view good : {"**a** _b_ ~~c~~ <sup>d</sup> \\* \\_ \\~ \\<e",
                                "**a *b***", "*a **b***", "_**a**_**b**", "un**b**ed"}) {
    EXPECT_EQ(fuzz::line_problem(good), "") << good;
  }
  for (std::string_view bad : {" a", "a ", "a\t", "**a", "_a", "~~a", "<sup>a", "a</sub>",
                               "<sup><sub>a</sup></sub>", "***a***", "_**a_**", "**a*",
                               "~~~a~~~"}) {
    EXPECT_NE(fuzz::line_problem(bad), "") << bad;
  }
  EXPECT_EQ(fuzz::literal_text("[^2]: *a* \\*b&#98;<sub>c</sub>[^3]", true), "a*bbc[^3]");
  EXPECT_EQ(fuzz::literal_text("a&# b&#9", false), "a&#b&#9");
}

}  // namespace
}  // namespace kestra
