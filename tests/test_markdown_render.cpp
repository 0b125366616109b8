// from-wordstar --markdown: documents as CommonMark, each rule on a small
// document; each expected text is also read by real CommonMark readers,
// which must see the document's characters under the marks it gave them,
// in its paragraphs and lines.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "from_wordstar/utf8_reader.h"
#include "support/commonmark_reader.h"
#include "support/markdown_script.h"
#include "support/reader_harness.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

using namespace std::string_literals;
using test::note_payload;
using test::sequence;
using test::ws5;

struct Case {
  const char* name;
  std::string file;
  std::string markdown;
  // What a reader must see, as the Markdown writer's tests write it:
  // ^B and the others toggle marks, \n ends a line, {n} and {n:text} are
  // notes; the lines of a paragraph are separated by hard line breaks.
  std::string reading;
  bool identify = false;
  DocumentKind kind = DocumentKind::ws4;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case Cases[] = {
    // Emphasis
    {"each_mark", "\x02" "b\x02 \x19i\x19 \x13u\x13 \x18x\x18 \x14t\x14 \x16v\x16 \x04" "d\x04\r\n",
     "**b** *i* _u_ ~~x~~ <sup>t</sup> <sub>v</sub> **d**\n", "^Bb^B ^Yi^Y ^Su^S ^Xx^X ^Tt^T ^Vv^V ^Dd^D"},
    {"bold_and_double_strike_are_one_mark", "\x02\x04" "both\x02\x04, \x82" "flagged\x82\r\n",
     "**both**, **flagged**\n", "^B^Dboth^B^D, ^Bflagged^B"},
    {"emphasis_across_a_soft_return", "\x02" "bold \x8D\ntext\x02 \x8D\nplain\r\n",
     "**bold text** plain\n", "^Bbold text^B plain"},
    {"emphasis_across_a_paragraph_end", "\x13one \x8D\ntwo\r\n\r\nthree\x13 four\r\n",
     "_one two_\n\n_three_ four\n", "^Sone two\n\nthree^S four"},
    {"emphasis_across_a_line_end", "\x02open\r\nstill\x02\r\n", "**open**\\\n**still**\n",
     "^Bopen\nstill^B"},
    {"crossing_toggles_nest", "\x13under \x02" "both\x13 bold\x02\r\n", "_under **both**_ **bold**\n",
     "^Sunder ^Bboth^S bold^B"},
    {"crossing_toggles_leave_no_empty_pair", "\x13\x02" "both\x13\x02\r\n", "_**both**_\n", "^S^Bboth^S^B"},
    {"marks_outside_spaces", "a\x02 bold \x02" "b\xA0\x19 it\xA0\x19\r\n", "a **bold** b *it*\n",
     "a^B bold ^Bb^Y it ^Y"},
    {"marks_around_nothing_vanish", "a\x02\x02 b\x13\r\n\x13" "c\r\n", "a b\\\nc\n", "a b\nc"},
    // Literal text
    {"escapes_inside_a_line", "a*b_c~d`e[f]g<h>i\\j &amp; AT&T\r\n",
     "a\\*b\\_c\\~d\\`e\\[f\\]g\\<h>i\\\\j \\&amp; AT&T\n", "a*b_c~d`e[f]g<h>i\\j &amp; AT&T"},
    {"escapes_at_a_line_start", "# h\r\n> q\r\n- l\r\n+ p\r\n| t\r\n= s\r\n1. one\r\n2) two\r\n",
     "\\# h\\\n\\> q\\\n\\- l\\\n\\+ p\\\n\\| t\\\n\\= s\\\n1\\. one\\\n2\\) two\n",
     "# h\n> q\n- l\n+ p\n| t\n= s\n1. one\n2) two"},
    {"a_backslash_ending_a_line", "a\\\r\nb\r\n", "a\\\\\\\nb\n", "a\\\nb"},
    {"leading_spaces_dropped", "     Indented\r\n\t\ttabbed\r\n\xA0\xA0soft\r\n", "Indented\\\ntabbed\\\nsoft\n",
     "Indented\ntabbed\nsoft"},
    // Lines and paragraphs
    {"lines_of_a_block_keep_their_breaks", "Line one\r\nLine two\r\n\r\nPara \x8D\nwraps\r\n",
     "Line one\\\nLine two\n\nPara wraps\n", "Line one\nLine two\n\nPara wraps"},
    {"empty_lines_as_the_document_has_them", "\r\none\r\n\r\n  \r\n\r\ntwo\r\n\r\n\r\n",
     "\none\n\n\n\ntwo\n", "\none\n\n\n\ntwo"},
    {"a_page_break_ends_a_paragraph", "end.\r\n.pa\r\x8A\x13\x02  II. NEXT\x13\x02\r\n\r\n.PA\r\n\r\ntext\r\n",
     "end.\n\n_**II. NEXT**_\n\n\ntext\n", "end.\n\n^S^BII. NEXT^S^B\n\n\ntext"},
    {"other_dot_lines_just_go", ".he Heading\x8D\n.pn 1\r\nTitle\r\n.uj 0\r\nline\r\n", "Title\\\nline\n",
     "Title\nline"},
    {"justified_text_has_single_spaces", "what\xA0 could\xA0\xA0 I \x8D\n\xA0 see\xA0\xA0" "ab\xE3\r\n",
     "what could I see abc\n", "what could I see abc"},
    {"a_soft_hyphen_joins", "inter\x1F\x8D\nface co\x1E" "op\r\n", "interface coop\n", "interface coop"},
    // Codes
    {"other_codes_go", "a\x01" "b\x0B\x0C\x1B" "c\tx\r\n", "abc     x\n", "abc x"},
    {"other_codes_shown", "\x02" "b\x02\x01x\x0Bk\r\n", "**b**\\<\\<^A>>x\\<\\<^K>>k\n", "^Bb^B<<^A>>x<<^K>>k",
     true},
    // Notes
    {"a_footnote", ws5("Text" + sequence(0x03, note_payload("the \x02note\x02 *here*")) + " more.\r\n"),
     "Text[^1] more.\n\n[^1]: the **note** \\*here\\*\n", "Text{1} more.{1:the ^Bnote^B *here*}", false,
     DocumentKind::ws5},
    {"notes_of_every_kind",
     ws5("\x02One" + sequence(0x03, note_payload("first \x8D\n line")) + " two\x02" +
         sequence(0x04, note_payload("second\r\nline", 7)) + sequence(0x05, note_payload("- third", 0)) +
         ".\r\n"),
     "**One[^1] two**[^2][^3].\n\n[^1]: first line\n[^2]: second line\n[^3]: \\- third\n",
     "^BOne{1} two^B{2}{3}.{1:first line}{2:second line}{3:- third}", false, DocumentKind::ws5},
    {"a_release_5_letter", test::letter_55(),
     "Dear reader,\n\nThe quick brown fox jumps over the lazy dog[^1]. Café au lait[^2], **gr**[^3].\\\n"
     "Yours,\n\n[^1]: A foot note.\n[^2]: An end.\n[^3]: Note\n",
     "Dear reader,\n\nThe quick brown fox jumps over the lazy dog{1}. Café au lait{2}, ^Bgr^B{3}.\nYours,"
     "{1:A foot note.}{2:An end.}{3:Note}",
     false, DocumentKind::ws5},
    // Text files: their lines as Markdown takes them.
    {"a_text_file", "*one*\r\ntwo  \r\n\r\n# three\tx\r\n", "\\*one\\*\ntwo\n\n\\# three x\n",
     "*one*\ntwo\n\n# three x", false, DocumentKind::cp437_text},
};

class Markdown : public ::testing::TestWithParam<Case> {};

// Also in small blocks and with the notes spilled: the text must not change.
TEST_P(Markdown, WritesTheExpectedMarkdown) {
  const Case& c = GetParam();
  test::ReadRun run;
  run.kind = c.kind;
  run.options.form = TextForm::markdown;
  run.options.classic = {.strip_soft_returns = true, .strip_dot_commands = true,
                         .identify_codes = c.identify};
  run.options.line_ends = LineEnds::lf;
  test::expect_read_as(c.file, run, c.markdown);
}

// The hard line breaks a reader should find: one for each line of the
// body that ends in an unescaped backslash and has a line after it.
std::size_t line_breaks(std::string_view markdown) {
  std::size_t breaks = 0;
  for (std::size_t end = markdown.find('\n'); end != std::string_view::npos; end = markdown.find('\n', end + 1)) {
    std::size_t slashes = 0;
    while (slashes < end && markdown[end - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 1 && end + 1 < markdown.size() && markdown[end + 1] != '\n') ++breaks;
  }
  return breaks;
}

// "" when the reader saw what the case says; else what differs.
std::string misreading(test::Reader reader, const Case& c) {
  const std::optional<std::string> html = test::render_html(reader, c.markdown);
  if (!html) return "the reader failed";
  const test::HtmlReading got = test::read_html(*html);
  std::string why = test::differences(got, test::expected_reading(c.reading));
  if (got.line_breaks != line_breaks(c.markdown))
    why += std::to_string(got.line_breaks) + " line breaks, wanted " +
           std::to_string(line_breaks(c.markdown)) + "\n";
  if (why.empty()) return "";
  return why + "html:\n" + *html;
}

TEST_P(Markdown, ReadsBackByGitHubsReader) {
  if (!test::reader_installed(test::Reader::cmark_gfm))
    GTEST_SKIP() << "cmark-gfm is not installed (apt-get install cmark-gfm)";
  EXPECT_EQ(misreading(test::Reader::cmark_gfm, GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Markdown, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Plain CommonMark has neither strikethrough nor footnotes.
std::vector<Case> plain_cases() {
  std::vector<Case> cases;
  for (const Case& c : Cases)
    if (c.reading.find("^X") == std::string::npos && c.reading.find('{') == std::string::npos) cases.push_back(c);
  return cases;
}

class PlainMarkdown : public ::testing::TestWithParam<Case> {};

TEST_P(PlainMarkdown, ReadsBackByTheCommonMarkReader) {
  if (!test::reader_installed(test::Reader::cmark))
    GTEST_SKIP() << "cmark is not installed (apt-get install cmark)";
  EXPECT_EQ(misreading(test::Reader::cmark, GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainMarkdown, ::testing::ValuesIn(plain_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample: its headings and paragraphs read back, nothing taken for a
// block or an inline it is not, no line ending in a space.
TEST(MarkdownSample, ReadsBackAsParagraphs) {
  test::ReadRun run;
  run.options.form = TextForm::markdown;
  const std::string markdown = test::read_utf8(test::test_data("PROJECT.WS"), run).text;
  EXPECT_TRUE(markdown.starts_with("_**I. INTRODUCTION AND AIMS**_\\\n_(\"Investigate!\")_\n\n"
                                   "This project took shape from a challenging, open assignment: what could I "
                                   "discover in six weeks,"))
      << markdown.substr(0, 300);
  EXPECT_EQ(markdown.find(" \n"), std::string::npos);
  EXPECT_EQ(markdown.find("\n "), std::string::npos);
  EXPECT_EQ(markdown.find(".PA"), std::string::npos);
  if (!test::reader_installed(test::Reader::cmark_gfm)) GTEST_SKIP() << "cmark-gfm is not installed";
  const std::optional<std::string> html = test::render_html(test::Reader::cmark_gfm, markdown);
  ASSERT_TRUE(html.has_value());
  const test::HtmlReading got = test::read_html(*html);
  EXPECT_EQ(got.problem, "");
  EXPECT_GT(got.reading.paragraphs, 100u);
  EXPECT_EQ(got.line_breaks, line_breaks(markdown));
}

}  // namespace
}  // namespace kestra
