// from-wordstar --utf8's reader: documents and text files by their kind
// into UTF-8 text, under the classic options.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "from_wordstar/sequences.h"
#include "from_wordstar/utf8_reader.h"
#include "platform/failure.h"
#include "support/case_names.h"
#include "support/failure_code.h"
#include "support/memory_files.h"
#include "support/reader_harness.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

using namespace std::string_literals;
using test::note_payload;
using test::read_utf8;
using test::ReadRun;
using test::sequence;
using test::ws5;

// One row: the bytes of a file, the kind it is read as and the UTF-8 text it must give. Rows are
// filled by position, so a row that sets a late field such as page has to spell out answers, ends
// and comments before it.
struct Case {
  const char* name;
  DocumentKind kind;
  std::string file;
  std::string want;
  const char* answers = "HRS";
  LineEnds ends = LineEnds::lf;
  bool comments = false;
  CodePage page = CodePage::cp437;
};

// googletest finds this by argument lookup when it prints a parameter; without it a failing row
// would be shown as a dump of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every case also read a byte at a time and in odd blocks, and with its
// notes spilled to a scratch file at once: the text must not change.
void check(const Case& c) {
  SCOPED_TRACE(std::string(c.name) + " under " + c.answers);
  ReadRun run;
  run.kind = c.kind;
  // The answers and line ends go in through utf8_options(); comments and the code page are set on
  // its result, so this assignment has to come before them.
  run.options = test::utf8_options(c.answers, c.ends);
  run.options.comments = c.comments;
  run.options.code_page = c.page;
  test::expect_read_as(c.file, run, c.want);
}

// An empty fixture that carries the row as its parameter. The tables run as Extended/Reader,
// Today/Reader, Release5/Reader and Text/Reader, apart from the plain TEST(Reader, ...) cases
// further down, which do not use this class.
class Reader : public ::testing::TestWithParam<Case> {};
TEST_P(Reader, WritesTheText) { check(GetParam()); }

// An extended character is three bytes: 1Bh, the character, 1Ch. 1Bh 82h 1Ch gives é, and E9h
// gives Θ, where clearing bit 7 would have given the letter i. If the third byte is not 1Ch, the
// 1Bh is a plain code and the bytes after it are read anew, so a 1Ah there still ends the text.
// Literals such as "A\x1B" "BC" are split because a hex escape would otherwise take in B and C as
// further digits.
const Case ExtendedCharacters[] = {
    {"e-acute", DocumentKind::ws4, "Caf\x1B\x82\x1C au lait.", "Café au lait.\n"},
    {"e-acute, codes shown", DocumentKind::ws4, "Caf\x1B\x82\x1C au lait.", "Café au lait.\n", "HRI"},
    {"the byte keeps bit 7", DocumentKind::ws4, "\x1B\xE9\x1C", "Θ\n"},
    {"a byte below 20h is its glyph", DocumentKind::ws4, "\x1B\x01\x1C\x1B\x1A\x1C", "☺→\n"},
    {"code page 850", DocumentKind::ws4, "\x1B\xD0\x1C\x1B\x82\x1C", "ðé\n", "HRS", LineEnds::lf,
     false, CodePage::cp850},
    {"code page 437", DocumentKind::ws4, "\x1B\xD0\x1C", "╨\n"},
    {"1Bh without 1Ch is a code", DocumentKind::ws4, "A\x1B" "BC", "ABC\n"},
    {"1Bh without 1Ch shown", DocumentKind::ws4, "A\x1B" "BC", "A<<^[>>BC\n", "HRI"},
    {"1Ch alone is a code", DocumentKind::ws4, "A\x1C" "B", "A<<^\\>>B\n", "HRI"},
    {"cut short by the end", DocumentKind::ws4, "A\x1B\x82", "A\n"},
    {"cut short by 1Ah", DocumentKind::ws4, "A\x1B\x82\x1A\x1C", "A\n"},
    {"in release 5+ text", DocumentKind::ws5, ws5("na\x1B\x8B\x1Cve"), "naïve\n"},
};
INSTANTIATE_TEST_SUITE_P(Extended, Reader, ::testing::ValuesIn(ExtendedCharacters), test::case_name<Case>);

// Release 3.x/4.x text, where bit 7 is cleared: F3h becomes 73h, the letter s. A tab fills up to
// the next multiple of 8 in characters: after AB it is 6 spaces, after é 7, though é takes two
// bytes in UTF-8. Text that does not end in a line end gets one, but an empty file stays empty.
// The s suffix on "A\0B"s keeps the null, at which a plain literal would stop.
const Case TextForToday[] = {
    {"empty file", DocumentKind::ws4, "", ""},
    {"ends with its last line", DocumentKind::ws4, "AB\r\n", "AB\n"},
    {"a last line without its end", DocumentKind::ws4, "AB\r\nCD", "AB\nCD\n"},
    {"CR LF lines", DocumentKind::ws4, "AB\r\n\r\nCD", "AB\r\n\r\nCD\r\n", "HRS", LineEnds::crlf},
    {"nothing after 1Ah", DocumentKind::ws4, "AB\x1A" "CD\r\n", "AB\n"},
    {"bit 7 cleared", DocumentKind::ws4, "Thi\xF3 i\xF3 \xE1 tes\xF4.", "This is a test.\n"},
    {"soft space", DocumentKind::ws4, "a\xA0" "b", "a b\n"},
    {"7Fh and FFh dropped", DocumentKind::ws4, "A\x7F" "B\xFF" "C", "ABC\n"},
    {"7Fh dropped when codes are shown", DocumentKind::ws4, "A\x7F" "B", "AB\n", "HRI"},
    {"nulls dropped", DocumentKind::ws4, "A\0B"s, "AB\n"},
    {"a code after a stripped soft return is dropped", DocumentKind::ws4, "A\x8D\x02" "B", "AB\n",
     "SRS"},
    {"a CR after a stripped soft return is dropped", DocumentKind::ws4, "A\x8D\rB", "AB\n", "SRS"},
    {"a tab after a stripped soft return stays", DocumentKind::ws4, "A\x8D\tB", "A\tB\n", "SRS"},
    {"a letter after a stripped soft return loses bit 7", DocumentKind::ws4, "A\x8D\xC2" "C",
     "ABC\n", "SRS"},
    {"an extended character after a stripped soft return", DocumentKind::ws4,
     "A\x8D\x1B\x82\x1C" "B", "AéB\n", "SRS"},
    {"soft returns made hard", DocumentKind::ws4, "one \x8D\ntwo\r\n", "one \ntwo\n"},
    {"soft returns stripped", DocumentKind::ws4, "one \x8D\ntwo\r\n", "one two\n", "SRS"},
    {"a print dot command stripped", DocumentKind::ws4, ".pa\r\nText\r\n.xx kept\r\n",
     "Text\n.xx kept\n", "HSS"},
    {"a lone CR shown", DocumentKind::ws4, "A\rB", "A<<^M>>\nB\n", "HRI"},
    {"tabs to the next multiple of 8", DocumentKind::ws4, "AB\tC", "AB      C\n"},
    {"a tab counts characters, not bytes", DocumentKind::ws4, "\x1B\x82\x1C\tC", "é       C\n"},
    {"hard space, soft hyphens", DocumentKind::ws4, "a\x0F" "b\x1E" "c\x1F" "d", "a bc-d\n"},
};
INSTANTIATE_TEST_SUITE_P(Today, Reader, ::testing::ValuesIn(TextForToday), test::case_name<Case>);

// These three are defined ahead of Release5 because its rows use them while the file's globals are
// initialized, in order of definition. The font's payload holds 1Dh and 1Ah too, so a reader that
// looked for the closing mark instead of using the count would stop inside it.
const std::string Font = sequence(0x02, "\x0C\x00\x0A\x00\x00\x10\x0C\x00\x1D\x00\x1A\x00"s);
const std::string Colour = sequence(0x01, "\x04\x00"s);
const std::string Style = sequence(0x11, "\x1A\x1A\x1D\x1D"s);  // 1Ah and 1Dh inside a payload

// Notes of types 03h, 04h and 05h share one run of numbers; their texts follow the body after a
// blank line, with line ends and the spaces around them reduced to one space. Bare bytes with bit
// 7 set lose it here too: 82h becomes the code 02h and is dropped, C1h becomes A. Read as 3.x/4.x,
// the 128-byte header shows }UPS}: each brace is 7Dh, its count of 125, which leaves out the
// opening 1Dh and the two count bytes.
const Case Release5[] = {
    {"the header is skipped", DocumentKind::ws5, ws5("Hello\r\n"), "Hello\n"},
    {"a header read as 3.x/4.x is text", DocumentKind::ws4, ws5("Hello"), "}UPS}Hello\n"},
    {"fonts and colours skipped by their count", DocumentKind::ws5,
     ws5("A" + Font + "B" + Colour + "C"), "ABC\n"},
    {"1Ah and 1Dh inside a sequence", DocumentKind::ws5, ws5("A" + Style + "B\x1A" "C"), "AB\n"},
    {"a sequence as the first text", DocumentKind::ws5, ws5(Font + "A"), "A\n"},
    {"notes numbered across their kinds", DocumentKind::ws5,
     ws5("One" + sequence(0x03, note_payload("first")) + " two" +
         sequence(0x04, note_payload("second", 7)) + " three" +
         sequence(0x05, note_payload("third", 0)) + ".\r\n"),
     "One[1] two[2] three[3].\n\n[1] first\n[2] second\n[3] third\n"},
    {"the notes after the last line", DocumentKind::ws5,
     ws5("A" + sequence(0x03, note_payload("n"))), "A[1]\n\n[1] n\n"},
    {"notes with CR LF", DocumentKind::ws5, ws5("A" + sequence(0x03, note_payload("n"))),
     "A[1]\r\n\r\n[1] n\r\n", "HRS", LineEnds::crlf},
    {"a note's line ends become spaces", DocumentKind::ws5,
     ws5("A" + sequence(0x03, note_payload("line one\r\n  line two \x8D\nthree\r\n"))),
     "A[1]\n\n[1] line one line two three\n"},
    {"a note's word broken at a soft hyphen is joined", DocumentKind::ws5,
     ws5("A" + sequence(0x03, note_payload("infor\x1F\x8D\nmation"))), "A[1]\n\n[1] information\n"},
    {"a note's text is body text", DocumentKind::ws5,
     ws5("A" + sequence(0x03, note_payload("Caf\x1B\x82\x1C \x02" "bold\x02\x1A" "!"))),
     "A[1]\n\n[1] Café bold!\n"},
    {"a note's codes shown", DocumentKind::ws5,
     ws5("A" + sequence(0x03, note_payload("\x02" "bold\x02"))), "A[1]\n\n[1] <<^B>>bold<<^B>>\n",
     "HRI"},
    {"a note's inner tag is left out", DocumentKind::ws5,
     ws5("A" + sequence(0x03, note_payload(sequence(0x0B, "\x01\x00"s) + "text", 0x8001))),
     "A[1]\n\n[1] text\n"},
    {"an empty note", DocumentKind::ws5, ws5("A" + sequence(0x03, "")), "A[1]\n\n[1]\n"},
    {"a comment is left out", DocumentKind::ws5,
     ws5("A" + sequence(0x06, note_payload("secret")) + "B"), "AB\n"},
    {"a comment where it stands", DocumentKind::ws5,
     ws5("A" + sequence(0x06, note_payload(" secret \r\nremark ")) + "B"),
     "A[comment: secret remark]B\n", "HRS", LineEnds::lf, true},
    {"a left-out comment between CR and LF", DocumentKind::ws5,
     ws5("A\r" + sequence(0x06, note_payload("x")) + "\nB"), "A\nB\n"},
    {"a paragraph number is left out", DocumentKind::ws5,
     ws5(sequence(0x0D, "\x01\x01\x00" "1.\x00"s) + "Text"), "Text\n"},
    {"bare bit-7 bytes are flagged codes", DocumentKind::ws5, ws5("A\x82" "B\xC1"), "ABA\n"},
    {"bare bit-7 bytes shown", DocumentKind::ws5, ws5("A\x82" "B"), "A<<^B>>B\n", "HRI"},
    {"soft returns and soft spaces", DocumentKind::ws5, ws5("one\xA0two \x8D\nthree\r\n"),
     "one two three\n", "SRS"},
    {"the style library is never read", DocumentKind::ws5,
     [] {
       // The text ends at the first 1Ah; more of them pad the file to 256, the same number that
       // the header is given.
       std::string d = test::ws5_header(0x60, "X", 256) + "Text\x1A";
       d.resize(256, '\x1A');
       // An extended character, plain letters and a font sequence: a reader that went on past the
       // 1Ah would let é and LIBRARY into the text.
       return d + "\x1B\x82\x1C LIBRARY " + Font + "\r\n";
     }(),
     "Text\n"},
    {"the letter", DocumentKind::ws5, test::letter_55(), std::string(test::Letter55Text)},
};
INSTANTIATE_TEST_SUITE_P(Release5, Reader, ::testing::ValuesIn(Release5), test::case_name<Case>);

// Text files have no soft returns or dot commands, so under SSI .pa stays and 8Dh is the letter ì.
// In UTF-8 text, bytes that form no valid character are read one by one as code page 437: the
// cut-off E2h 82h gives Γé, and the overlong C0h AFh gives └». A lone CR, a lone LF and CR LF each
// make one line end.
const Case PlainText[] = {
    {"code page 437 letters", DocumentKind::cp437_text, "Caf\x82 \x84\x94\x81\r\n", "Café äöü\n"},
    {"line drawing", DocumentKind::cp437_text, "\xC9\xCD\xBB", "╔═╗\n"},
    {"code page 850", DocumentKind::cp437_text, "\xD0\xE7", "ðþ\n", "HRS", LineEnds::lf, false,
     CodePage::cp850},
    {"control bytes left out", DocumentKind::cp437_text, "A\x01" "B\x1B" "C\x7F" "D\0E"s, "ABCDE\n"},
    {"tabs and form feeds stay", DocumentKind::cp437_text, "A\tB\x0C" "C", "A\tB\x0C" "C\n"},
    {"every line end", DocumentKind::cp437_text, "A\r\nB\nC\rD\r", "A\nB\nC\nD\n"},
    {"every line end as CR LF", DocumentKind::cp437_text, "A\r\nB\nC\rD", "A\r\nB\r\nC\r\nD\r\n",
     "HRS", LineEnds::crlf},
    {"the text ends at 1Ah", DocumentKind::cp437_text, "A\x1A\x82", "A\n"},
    {"the classic options do not apply", DocumentKind::cp437_text, ".pa\r\n\x8D\n", ".pa\nì\n",
     "SSI"},
    {"UTF-8 unchanged", DocumentKind::utf8_text, "Grüße — 日本 🙂\n", "Grüße — 日本 🙂\n"},
    {"a byte that is not UTF-8 is code page 437", DocumentKind::utf8_text, "caf\x82 \xC3\xA9",
     "café é\n"},
    {"a character cut off at the end", DocumentKind::utf8_text, "A\xE2\x82", "AΓé\n"},
    {"overlong and surrogate forms are not UTF-8", DocumentKind::utf8_text, "\xC0\xAF\xED\xA0\x80",
     "└»φáÇ\n"},
    {"the byte-order mark stays", DocumentKind::utf8_text, "\xEF\xBB\xBFX\r\n", "\xEF\xBB\xBFX\n"},
    {"binary data read as code page 437", DocumentKind::binary, "\x01\x82\x00"s, "é\n"},
};
INSTANTIATE_TEST_SUITE_P(Text, Reader, ::testing::ValuesIn(PlainText), test::case_name<Case>);

// Where the classic rules and the reader agree (no extended characters,
// no 7Fh, no code after a stripped soft return), the text is the classic
// conversion's text form byte for byte, under every set of answers.
TEST(Reader, ReadsProjectWsAsTheClassicTextForm) {
  const std::string project = test::test_data("PROJECT.WS");
  // Guards against a truncated sample, on which the comparisons below would prove little.
  ASSERT_GT(project.size(), 50000u);
  for (std::string_view answers : test::AllAnswers) {
    SCOPED_TRACE(answers);
    const std::string classic = test::classic_text_form(project, answers);
    ReadRun run;
    run.options = test::utf8_options(answers);
    EXPECT_EQ(read_utf8(project, run).text, classic);
    std::string crlf;
    // The CR LF text is derived from the LF text, so the second reading may differ from the first
    // in its line ends alone. std::string(1, c) gives both arms of the conditional a common type;
    // a bare char would not compile beside the literal.
    for (char c : classic) crlf += c == '\n' ? "\r\n" : std::string(1, c);
    run.options.line_ends = LineEnds::crlf;
    EXPECT_EQ(read_utf8(project, run).text, crlf);
  }
}

// Malformed sequences ------------------------------------------------------

struct Broken {
  // A release 5+ file with damaged sequences, the text that must still come out and the reports
  // expected on the way.
  const char* name;
  std::string file;
  std::string want;
  // In the order reported. Offsets count from the start of the file, header included, also for a
  // fault inside a note.
  std::vector<std::pair<std::uint64_t, SequenceFault>> problems;
  const char* answers = "HRS";
};

const std::uint64_t Text = 128;  // where the text begins, after the header

// A whole sequence is 1Dh, a two-byte count, type, payload, the count again, 1Dh. The count covers
// what follows it: with two payload bytes, 1 + 2 + 2 + 1 = 6. A count of 2 could not even hold the
// trailing count and the mark. For faults inside a note the offset adds 1 for the A, 4 for the
// mark, count and type, 5 for the bytes that note_payload() puts before the text and 1 for the x:
// 128 + 11 = 139.
const Broken BrokenSequences[] = {
    {"a count past the end", ws5("A\x1D\xFF\x00\x02" "BC"s), "A<<^]>><<^B>>BC\n",
     {{Text + 1, SequenceFault::past_end}}, "HRI"},
    {"cut off in its count", ws5("A\x1D\x10"), "A\n", {{Text + 1, SequenceFault::past_end}}},
    {"a count too small", ws5("A\x1D\x02\x00" "B"s), "AB\n", {{Text + 1, SequenceFault::too_short}}},
    // Count 6: the trailing count (07 00) lies; read as bytes, AAh and BBh
    // are "*" and ";", and the last 1Dh, which opens nothing whole, is a
    // second report.
    {"a trailing count that does not match", ws5("A\x1D\x06\x00\x01\xAA\xBB\x07\x00\x1D" "Z"s),
     "A*;Z\n", {{Text + 1, SequenceFault::count_mismatch}, {Text + 9, SequenceFault::past_end}}},
    {"no closing 1Dh", ws5("A\x1D\x06\x00\x01\xAA\xBB\x06\x00Z"s), "A*;Z\n",
     {{Text + 1, SequenceFault::no_closing_mark}}},
    // A footnote inside a footnote: reported once, its bytes read as the
    // outer note's text.
    {"a note inside a note",
     ws5("A" + sequence(0x03, note_payload("x" + sequence(0x04, note_payload("y")) + "z"))),
     "A[1]\n\n[1] x y z\n", {{Text + 1 + 4 + 5 + 1, SequenceFault::too_deep}}},
    {"a malformed sequence inside a note",
     ws5("A" + sequence(0x03, note_payload("x\x1D\x40\x00" "y"s))), "A[1]\n\n[1] x@y\n",
     {{Text + 1 + 4 + 5 + 1, SequenceFault::past_end}}},
    {"a 1Ah after a malformed sequence ends the text", ws5("\x1D\xFF\x00\x1A" "B"s), "",
     {{Text, SequenceFault::past_end}}},
};

TEST(Reader, ReportsMalformedSequencesAndReadsTheirBytes) {
  for (const Broken& b : BrokenSequences) {
    SCOPED_TRACE(b.name);
    // Blocks of 1 and 3 bytes split the marks and counts between reads; neither the text nor the
    // reports may depend on that.
    for (std::size_t block : {std::size_t{1}, std::size_t{3}, ByteSource::DefaultBlockSize}) {
      ReadRun run;
      run.kind = DocumentKind::ws5;
      run.options = test::utf8_options(b.answers);
      run.block = block;
      const test::ReadOutcome got = read_utf8(b.file, run);
      EXPECT_EQ(got.text, b.want);
      // ASSERT, not EXPECT: the loop below indexes got.problems by the expected size and would run
      // past a shorter list.
      ASSERT_EQ(got.problems.size(), b.problems.size());
      for (std::size_t i = 0; i < b.problems.size(); ++i) {
        EXPECT_EQ(got.problems[i].offset, b.problems[i].first);
        EXPECT_EQ(got.problems[i].fault, b.problems[i].second);
      }
      // The reader's own statistics must agree with the number of problems it reported.
      EXPECT_EQ(got.stats.malformed, b.problems.size());
    }
  }
}

// The first problem is told in full and later ones are only counted, so the summary stays one line
// however damaged the file is.
TEST(Reader, TalliesProblemsIntoOneLine) {
  ProblemTally tally;
  EXPECT_EQ(tally.summary(), "");
  ProblemSink sink = tally.sink();
  // Offset, fault and the count as read from the file, which is the 300 in the message.
  sink({130, SequenceFault::past_end, 300});
  EXPECT_EQ(tally.summary(),
            "malformed sequence at offset 130: its count (300) runs past the end; its bytes are "
            "read as text");
  sink({140, SequenceFault::too_short, 2});
  sink({150, SequenceFault::no_closing_mark, 9});
  // The count includes the problem told in full, hence "2 more" for 3.
  EXPECT_EQ(tally.count(), 3u);
  EXPECT_EQ(tally.summary(),
            "malformed sequence at offset 130: its count (300) runs past the end; its bytes are "
            "read as text; 2 more malformed sequences");
}

// Failures -----------------------------------------------------------------

int failure_of(const std::string& file, const ReadRun& run) {
  // The text is thrown away; only the code of the raised failure matters.
  return test::code_of([&] { read_utf8(file, run); });
}

TEST(Reader, RaisesAFailedRead) {
  ReadRun run;
  // The read fails at offset 10 of 100 bytes. That must surface as an error and not pass for the
  // end of the file.
  run.fail_at = 10;
  EXPECT_EQ(failure_of(std::string(100, 'a'), run), error::DiskMediaError);
  run.block = 4;  // the bytes before the failure are read first
  EXPECT_EQ(failure_of(std::string(100, 'a'), run), error::DiskMediaError);
}

// Each note is a w in the body and a 03h sequence. The texts count from 0 but the reader numbers
// from 1, so "note text 99" is note [100]. For n = 100 the texts come to 10 * 11 + 90 * 12 = 1190
// bytes, far over the 64 bytes of note memory that the tests set.
std::string many_notes(int n) {
  std::string body;
  for (int i = 0; i < n; ++i) body += "w" + sequence(0x03, note_payload("note text " + std::to_string(i)));
  return ws5(body);
}

TEST(Reader, KeepsNotesInMemoryUpToItsBound) {
  test::ScratchLog scratch;
  ReadRun run;
  run.kind = DocumentKind::ws5;
  run.options = test::utf8_options("HRS");
  run.scratch = &scratch;
  const std::string file = many_notes(100);
  const std::string in_memory = read_utf8(file, run).text;
  // Checked before the second reading, because both runs log into the same scratch object.
  EXPECT_EQ(scratch.made, 0);
  run.note_memory = 64;
  EXPECT_EQ(read_utf8(file, run).text, in_memory);
  // One scratch file serves all the notes that spill, not one for each note.
  EXPECT_EQ(scratch.made, 1);
  EXPECT_GT(scratch.data.size(), 1000u);
  EXPECT_NE(in_memory.find("\n\n[1] note text 0\n[2] note text 1\n"), std::string::npos);
  EXPECT_NE(in_memory.find("[100] note text 99\n"), std::string::npos);
}

TEST(Reader, RaisesAFullOrFailingScratchFile) {
  const std::string file = many_notes(100);
  test::ScratchLog scratch;
  // 100 bytes cannot take the 1190 of note text, so the failure comes while notes are being
  // written.
  scratch.capacity = 100;
  ReadRun run;
  run.kind = DocumentKind::ws5;
  run.scratch = &scratch;
  run.note_memory = 64;
  EXPECT_EQ(failure_of(file, run), error::DiskFull);
  // The limit has to go first, or the disk would be full again before the reader got as far as
  // rewinding to read its notes back.
  scratch.capacity.reset();
  scratch.rewind_error = EIO;
  EXPECT_EQ(failure_of(file, run), error::DiskMediaError);

  ReaderServices services;
  services.note_memory = 64;
  // Now making the scratch file is what fails. The return type is written out because the lambda
  // has no return statement and would otherwise be deduced as returning void, which does not match
  // a maker of files.
  services.scratch = []() -> std::unique_ptr<HostFile> { fail(error::DiskNotReady, 999); };
  ByteSource source(std::make_unique<test::MemoryInput>(file));
  std::string out_bytes;
  OutputStream out(std::make_unique<test::MemoryOutput>(out_bytes), DefaultBlockSize, OutputForm::text);
  try {
    read_as_utf8(source, DocumentKind::ws5, out, {}, services);
    // Reached only if the reading returns normally, which would mean that the failure was
    // swallowed.
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.code(), error::DiskNotReady);
  }
}

}  // namespace
}  // namespace kestra
