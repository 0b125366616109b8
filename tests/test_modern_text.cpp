// from-wordstar --modern: documents as text people read today, each rule
// on a small document, and the sample document whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "from_wordstar/utf8_reader.h"
#include "support/case_names.h"
#include "support/reader_harness.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

using namespace std::string_literals;
using test::note_payload;
using test::sequence;
using test::ws5;

// Reads small WordStar and text documents in the modern form and compares the whole output, then
// does the same with the sample document. The options built here strip soft returns and dot
// commands and end lines in LF; the table cases pass through one parameterized test, which sets
// the document kind and the two switches for showing codes and comments. The last tests cover long
// runs of blank lines and check the sample against a copy whose justification spaces were removed
// by a separate, simpler routine.
Utf8ReadOptions modern_options(bool identify = false, bool comments = false) {
  Utf8ReadOptions o;
  o.form = TextForm::modern;
  o.classic = {.strip_soft_returns = true, .strip_dot_commands = true, .identify_codes = identify};
  o.line_ends = LineEnds::lf;
  o.comments = comments;
  return o;
}

// One document and the exact text wanted from it. The tables fill the fields by position, so a new
// field belongs at the end with a default, or the existing rows would shift their values.
struct Case {
  const char* name;
  std::string file;
  std::string want;
  bool identify = false;
  DocumentKind kind = DocumentKind::ws4;
  bool comments = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure,
// instead of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One fixture for all the tables below; each table is instantiated under its own prefix, so a
// failure shows which group of rules broke.
class Modern : public ::testing::TestWithParam<Case> {};

// Also in small blocks and with the notes spilled: the text must not change.
TEST_P(Modern, WritesTheText) {
  const Case& c = GetParam();
  test::ReadRun run;
  run.kind = c.kind;
  run.options = modern_options(c.identify, c.comments);
  test::expect_read_as(c.file, run, c.want);
}

// Which lines go and where lines end. A dot line goes together with its own line end, so "words "
// and "more" around one still join across the soft return before it. A period counts when it is
// the first thing left in a line: after a stripped ^B it does, after "x " it doesn't. Strings are
// split after some hex escapes because an escape takes in all hex digits that follow: "\x8A" "b"
// written as one would swallow the b.
const Case Lines[] = {
    {"a heading's dot line ending in a soft return goes",
     ".HE\x13I.D.CHAPMAN   E1 PROJECT\x13\x8D\n.PN 1\r\n\x13\x02   I. INTRODUCTION\x13\x02\r\n",
     "   I. INTRODUCTION\n"},
    {"a page break ending in 0Dh 8Ah goes", "made.\r\n.PA\r\x8A\x13\x02  II. NEXT\x13\x02\r\n",
     "made.\n  II. NEXT\n"},
    {"0Dh 8Ah is one hard line end", "a\r\x8A" "b\r\n", "a\nb\n"},
    {"dot commands in any case and with bit 7", ".P\xC1\r\n.Cp 5\r\n.uj\xA0 0\r\ntext\r\n", "text\n"},
    {"other lines beginning with a period stay", "..note\r\n.av NAME\r\n.5 in\r\n. pa\r\n.p\r\n.\r\n",
     "..note\n.av NAME\n.5 in\n. pa\n.p\n.\n"},
    {"a dot line without a line end goes", "text\r\n.pa", "text\n"},
    {"a period later in a line is text", "x .pa\r\n", "x .pa\n"},
    {"a stripped code before the period", "\x02.pa\r\nx\r\n", "x\n"},
    {"a dot line after a soft return goes with its line end", "words \x8D\n.pa\r\nmore\r\n",
     "words more\n"},
    {"hard returns and blank lines stay", "one\r\n\r\n\r\ntwo\r\nthree\r\n", "one\n\n\ntwo\nthree\n"},
    {"no empty line ends the text", "one\r\n\r\n\r\n", "one\n"},
    {"empty lines before the text stay", "\r\n\r\nText\r\n", "\n\nText\n"},
    {"a line of spaces is empty", "a\r\n  \xA0\x0F\t\r\nb\r\n", "a\n\nb\n"},
    {"no line ends in spaces", "trail   \r\nsoft\xA0\xA0\r\nbound\x0F\r\nlast  ", "trail\nsoft\nbound\nlast\n"},
    {"the end marker and what follows go", "text\r\n\x1A\x1A\x1A", "text\n"},
    {"a lone CR and a lone LF end lines", "a\rb\nc\r\n", "a\nb\nc\n"},
    {"an empty document", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Lines, Modern, ::testing::ValuesIn(Lines), test::case_name<Case>);

// Soft spaces (A0h) vanish beside a typed space and become one space when alone, so in "Next.\xA0
// Last" the two typed ones remain. At the start of a hard line they are indentation and stay;
// after a soft return they go. Tab stops count from the start of the stored line, not of the
// joined one: in "d\te" after a soft return the d stands in the first column, so the tab gives 7
// spaces. The s suffix keeps the text after an embedded NUL.
const Case Spaces[] = {
    {"soft spaces next to a typed space go", "what\xA0 could\xA0\xA0 I \xA0see\r\n", "what could I see\n"},
    {"soft spaces alone between words are one space", "a\xA0\xA0\xA0" "b\xA0" "c\r\n", "a b c\n"},
    {"typed double spaces stay", "End.  Next.\xA0  Last\r\n", "End.  Next.  Last\n"},
    {"a soft return keeps the space typed before it", "first line \x8D\nsecond\r\n", "first line second\n"},
    {"and the spaces typed before it", "end.  \x8D\nNext\r\n", "end.  Next\n"},
    {"indentation after a soft return goes", "first \x8D\n\xA0\xA0\xA0  second \x8D\n\t third\r\n",
     "first second third\n"},
    {"soft spaces at a soft return are one space", "word\xA0\x8D\nnext \xA0\x8D\n\xA0last\r\n",
     "word next last\n"},
    {"a soft return without a space joins", "wor\x8D\nd\r\n", "word\n"},
    {"8Dh 8Ah and 8Dh alone are soft returns", "a \x8D\x8A" "b \x8D" "c\r\n", "a b c\n"},
    {"a hard line's indentation stays", "     Indented\r\n\xA0\xA0 soft\r\n", "     Indented\n   soft\n"},
    {"a tab is spaces to its stop", "\tPara\r\nab\tc \x8D\nd\te\r\n", "        Para\nab      c d       e\n"},
    {"binding spaces are typed", "a\x0F\x0F" "b\r\n", "a  b\n"},
    {"the extended blank is a typed space, trimmed at a line's end",
     "a\x1B\x00\x1C" "b\x1B\x00\x1C\r\n\x1B\x00\x1C\r\nc\r\n"s, "a b\n\nc\n"},
    {"an active soft hyphen at a soft return joins", "inter\x1F\x8D\n\xA0\xA0" "face\r\n", "interface\n"},
    {"an active soft hyphen elsewhere goes", "inter\x1F" "face co\x1F\r\nop\r\n", "interface co\nop\n"},
    {"an inactive soft hyphen goes", "co\x1E" "op \x8D\nwith\x1E\x8D\nout\r\n", "coop without\n"},
    {"a soft hyphen before a space is no break", "a\x1F \x8D\nb\r\n", "a b\n"},
};
INSTANTIATE_TEST_SUITE_P(Spaces, Modern, ::testing::ValuesIn(Spaces), test::case_name<Case>);

// Codes are dropped, or written as <<^B>> when they are to be shown; bit 7 doesn't matter, so 82h
// shows as ^B too. Showing also changes what tabs and lone line ends do: they appear as codes and
// no longer space or break the text. A shown code before ".pa" is text, so the period no longer
// begins the line and the command stays, unlike the stripped case above.
const Case Codes[] = {
    {"codes go", "\x02" "Bold\x02 and \x13under\x13\x01\x7F\x00\x0C.\r\n"s, "Bold and under.\n"},
    {"codes shown", "\x02" "Bold\x82\x0C\r\n", "<<^B>>Bold<<^B>><<^L>>\n", true},
    {"tabs and lone line ends shown", "a\tb\rc\nd\r\n", "a<<^I>>b<<^M>>c<<^J>>d\n", true},
    {"soft hyphens and binding spaces never shown", "a\x1F" "b\x1E" "c\x0F" "d\r\n", "abc d\n", true},
    {"dot lines go when codes are shown", ".pa\r\n\x02.pa\r\n", "<<^B>>.pa\n", true},
    {"extended characters", "Caf\x1B\x82\x1C au\xA0 lait\r\n", "Café au lait\n"},
};
INSTANTIATE_TEST_SUITE_P(Codes, Modern, ::testing::ValuesIn(Codes), test::case_name<Case>);

// A note leaves a number in the text, and its own text follows after an empty line, joined into
// one line and trimmed. Numbers run 1, 2, 3 through the types 03h, 04h and 05h in the order they
// occur, whatever value the payload carries. A note inside a dropped dot line goes with that line.
// Type 06h is a comment: it takes no number, and stands in place in brackets when comments are on.
const Case Notes[] = {
    {"a note after the text", ws5("Text" + sequence(0x03, note_payload("the note")) + " more.\r\n"),
     "Text[1] more.\n\n[1] the note\n", false, DocumentKind::ws5},
    {"a note's lines are joined",
     ws5("A" + sequence(0x03, note_payload("  line one\xA0 \r\n  line two \x8D\n\xA0 three  "))),
     "A[1]\n\n[1] line one line two three\n", false, DocumentKind::ws5},
    {"a note's word broken at a soft hyphen", ws5("A" + sequence(0x03, note_payload("infor\x1F\x8D\nmation"))),
     "A[1]\n\n[1] information\n", false, DocumentKind::ws5},
    {"notes numbered across their kinds",
     ws5("One" + sequence(0x03, note_payload("first")) + " two" + sequence(0x04, note_payload("second", 7)) +
         " three" + sequence(0x05, note_payload("third", 0)) + ".\r\n"),
     "One[1] two[2] three[3].\n\n[1] first\n[2] second\n[3] third\n", false, DocumentKind::ws5},
    {"a note in a dropped dot line goes", ws5(".he x" + sequence(0x03, note_payload("n")) + "\r\nText\r\n"),
     "Text\n", false, DocumentKind::ws5},
    {"a comment goes", ws5("A" + sequence(0x06, note_payload("secret")) + " B\r\n"), "A B\n", false,
     DocumentKind::ws5},
    {"a comment shown", ws5("A " + sequence(0x06, note_payload(" secret\xA0 \r\nremark ")) + " B\r\n"),
     "A [comment: secret remark] B\n", false, DocumentKind::ws5, true},
    {"a release 5 letter", test::letter_55(),
     "Dear reader,\n\nThe quick brown fox jumps over the lazy dog[1]. Café au lait[2], gr[3].\n"
     "Yours,\n\n[1] A foot note.\n[2] An end.\n[3] Note\n",
     false, DocumentKind::ws5},
};
INSTANTIATE_TEST_SUITE_P(Notes, Modern, ::testing::ValuesIn(Notes), test::case_name<Case>);

// Plain text files have no dot commands, so ".pa" stays as text, and lone CR and LF both end
// lines. Trailing spaces, control codes and empty lines at the end still go, and tabs still become
// spaces: "b" and its tab fill 8 columns. Byte 82h is é in code page 437, while the UTF-8 file
// spells the same letter with two bytes.
const Case TextFiles[] = {
    {"a text file keeps its lines", "a  \r\nb\tc\nd\re\x0C\r\n.pa\r\n", "a\nb       c\nd\ne\n.pa\n", false,
     DocumentKind::cp437_text},
    {"its characters", "caf\x82\r\n", "café\n", false, DocumentKind::cp437_text},
    {"UTF-8 text", "caf\xC3\xA9  \n\n\n", "café\n", false, DocumentKind::utf8_text},
};
INSTANTIATE_TEST_SUITE_P(TextFiles, Modern, ::testing::ValuesIn(TextFiles), test::case_name<Case>);

// A justified paragraph of the sample, as WordStar 3 stored it: bit 7 on
// word ends, soft spaces beside typed ones, soft returns after a space.
TEST(ModernSample, JustifiedParagraphHasSingleSpaces) {
  // Bit 7 marks the last letter of a word: F3h is 's' (73h) with 80h added. In "first\xAE\xA0
  // Whil\xE5" the soft space goes and both typed ones stay, hence the two spaces after "first." in
  // the text wanted.
  const std::string file =
      "     Thi\xF3 projec\xF4 too\xEB shap\xE5 fro\xED \xE1 challenging\xAC ope\xEE assignment\xBA \x8D\n"
      "wha\xF4\xA0 coul\xE4 \xC9 discove\xF2 i\xEE si\xF8 weeks\xAC\xA0 give\xEE \xE1 logi\xE3\xA0 analyser\xAC\xA0 \xE1 \x8D\n"
      "compute\xF2 wit\xE8 \xE1 GPI\xC2 interface\xAC an\xE4 som\xE5 measurin\xE7 instruments\xBF \r\n"
      "\r\n"
      "     Lik\xE5 man\xF9 engineerin\xE7 projects\xAC no\xF4 al\xEC o\xE6 th\xE5 possibilitie\xF3 \x8D\n"
      "wer\xE5 obviou\xF3 a\xF4 first\xAE\xA0  Whil\xE5 m\xF9 aim\xF3 wer\xE5 originall\xF9 centre\xE4 o\xEE \x8D\n"
      "analysi\xF3\xA0 o\xE6\xA0 th\xE5\xA0 IEEE-48\xB8\xA0 bu\xF3.\r\n";
  test::ReadRun run;
  run.options = modern_options();
  EXPECT_EQ(test::read_utf8(file, run).text,
            "     This project took shape from a challenging, open assignment: what could I discover "
            "in six weeks, given a logic analyser, a computer with a GPIB interface, and some measuring "
            "instruments?\n"
            "\n"
            "     Like many engineering projects, not all of the possibilities were obvious at first.  "
            "While my aims were originally centred on analysis of the IEEE-488 bus.\n");
}

// Blank lines are written once text follows them, all at once: as many
// in a row as the output's window holds and more, in either line end.
TEST(ModernLineEnds, RunsOfBlankLinesStayWhole) {
  for (const LineEnds ends : {LineEnds::lf, LineEnds::crlf}) {
    const std::string end = ends == LineEnds::crlf ? "\r\n" : "\n";
    // The counts lie on both sides of 512 and well beyond it; with CR LF the same counts take
    // twice the bytes, so the two line ends reach a window's edge at different counts.
    for (const std::size_t blank : {1u, 2u, 510u, 511u, 512u, 513u, 1500u}) {
      SCOPED_TRACE(std::to_string(blank) + (ends == LineEnds::crlf ? " CR LF" : " LF"));
      std::string file = "one\r\n";
      std::string want = "one" + end;
      // The line end after "one" is already there, so `blank` more of them give exactly that many
      // empty lines: one blank line is "one\n\ntwo\n".
      for (std::size_t k = 0; k < blank; ++k) {
        file += "\r\n";
        want += end;
      }
      file += "two\r\n";
      want += "two" + end;
      test::ReadRun run;
      run.options = modern_options();
      run.options.line_ends = ends;
      EXPECT_EQ(test::read_utf8(file, run).text, want);
    }
  }
}

// The sample with its soft spaces taken out as the rules say: those next
// to a typed space gone, those alone between words one typed space.
// (Those that begin a line are the line's indentation and stay.)
std::string without_soft_spaces(std::string_view file) {
  // Works on the stored bytes, with soft returns and dot lines left in, so the result is again a
  // document the reader can take. Each run of typed and soft spaces is judged whole, because one
  // typed space anywhere in it decides what happens to all its soft ones.
  std::string out;
  for (std::size_t i = 0; i < file.size();) {
    const auto is_blank = [&](std::size_t k) { return file[k] == ' ' || file[k] == '\xA0'; };
    if (!is_blank(i)) {
      out += file[i++];
      continue;
    }
    std::size_t end = i;
    while (end < file.size() && is_blank(end)) ++end;
    const std::string_view run = file.substr(i, end - i);
    // A line starts after 0Ah or 8Ah, so this also holds after a soft return; spaces there stay in
    // the copy for the reader to deal with.
    const bool line_start = i == 0 || file[i - 1] == '\n' || file[i - 1] == '\x8A';
    // Otherwise a mixed run keeps as many spaces as were typed: A0h and two typed spaces are 3 - 1
    // = 2. A run of soft spaces alone becomes one.
    if (line_start || run.find('\xA0') == std::string_view::npos) out += run;
    else if (run.find(' ') != std::string_view::npos) out.append(run.size() - std::count(run.begin(), run.end(), '\xA0'), ' ');
    else out += ' ';
    i = end;
  }
  return out;
}

// The whole sample: no dot command, no space of justification (the text
// is the same without them), no trailing space, no CR.
TEST(ModernSample, HasNoDotCommandNoJustificationNoTrailingSpace) {
  const std::string file = test::test_data("PROJECT.WS");
  test::ReadRun run;
  run.options = modern_options();
  const std::string text = test::read_utf8(file, run).text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\r'), std::string::npos);
  std::size_t lines = 0;
  for (std::size_t from = 0; from < text.size(); ++lines) {
    const std::size_t end = text.find('\n', from);
    // This must stop the test: with npos, end + 1 would wrap to 0 and the loop would begin the
    // text again without end.
    ASSERT_NE(end, std::string::npos) << "the text ends with a line end";
    const std::string_view line = std::string_view(text).substr(from, end - from);
    from = end + 1;
    SCOPED_TRACE(std::string(line));
    EXPECT_FALSE(line.ends_with(' '));
    // A command needs the period and two letters, so shorter lines can't hold one and must not be
    // indexed.
    if (line.size() >= 3 && line[0] == '.') {
      // The two letters are put in lower case and closed with a NUL to be looked up as a string.
      // The cast matters because tolower is undefined for negative values, which bytes of UTF-8
      // characters can be where char is signed.
      const char command[] = {static_cast<char>(std::tolower(static_cast<unsigned char>(line[1]))),
                              static_cast<char>(std::tolower(static_cast<unsigned char>(line[2]))), 0};
      // The spaces between the names keep the end of one and the start of the next from matching
      // as a command of their own.
      EXPECT_EQ(std::string_view("bp uj po cw ig cp fo fm he hm lh mb mt pa op pn pc sr pl").find(command),
                std::string_view::npos);
    }
  }
  // Keeps the loop's checks from passing on a text with hardly any lines.
  EXPECT_GT(lines, 100u);
  const std::string plain = without_soft_spaces(file);
  // Shows that the copy really lost its soft spaces before typed ones, the indentation included;
  // otherwise the comparison that follows would prove little.
  ASSERT_EQ(plain.find("\xA0 "), std::string::npos);
  EXPECT_EQ(test::read_utf8(plain, run).text, text);
  // Indentation of headings and of a paragraph's first line is typed at hard lines, so it must
  // come through unchanged.
  EXPECT_TRUE(text.starts_with("                    I. INTRODUCTION AND AIMS\n"
                               "                        (\"Investigate!\")\n"
                               "\n"
                               "     This project took shape from a challenging, open assignment: what could I "
                               "discover in six weeks, given a logic analyser, a computer with a GPIB interface, "
                               "and some measuring instruments?\n"))
      << text.substr(0, 400);
}

}  // namespace
}  // namespace kestra
