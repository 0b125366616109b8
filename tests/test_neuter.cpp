// The character pass over whole files: output file bytes and progress marks.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "from_wordstar/neuter.h"
#include "from_wordstar/neuter_steps.h"
#include "support/neuter_harness.h"
#include "support/temp_dir.h"

namespace kestra {
namespace {

using test::as_closed_file;
using test::bytes;
using test::convert;
using test::options_from;

// Feeds small WordStar inputs through the character pass and compares the closed output file and
// the string of progress marks with exact expected values. A table row gives an input, a set of
// option answers and the two results; check turns the answers into options, runs convert and
// compares both. Later tests build their own rows, or share one NeuterState between two
// conversions to see what a new file resets. End has to be defined ahead of the tables that append
// it, because namespace-scope objects of one file are initialized in the order of their
// definitions.
const std::string End = "\r\n\x1A\r\n";  // what finish_output adds after the last line

// The warning goes into the marks, not into the output file, and comes just before the first * of
// a file. Its leading newline takes it off the progress line.
const std::string Warning =
    "\n"
    "  The input has reached 248 bytes without encountering a Wordstar \n"
    "  end of line. This is an unnatural condition for Wordstar so the\n"
    "  input file is either non-WS or may be contaminated in some way.\n"
    "  Every * in the progress line indicates an occurrence. \n";

// One conversion and its expected outcome. The two pointers own nothing, so the text behind them
// has to outlive the check.
struct Case {
  const char* name;
  const char* answers;  // see options_from
  // A 0x00 can be part of the data. Such an input needs an explicit length or a byte list, because
  // a std::string made from a plain literal stops at the first 0x00.
  std::string input;
  std::string written;  // what the pass writes, before the channel's close
  // H stands for a written line end, the one in End included, and s for a stripped one. A lone CR
  // or LF that is shown adds m or j, a soft CR without its LF adds ? and a newline, and a full
  // long-line piece adds *.
  std::string marks;
};

void check(const Case& c) {
  // Row names repeat under different answers, so the trace needs both to identify a failing row.
  SCOPED_TRACE(std::string(c.name) + " under " + c.answers);
  const test::Converted got = convert(c.input, options_from(c.answers));
  EXPECT_EQ(got.file, as_closed_file(c.written));
  EXPECT_EQ(got.marks, c.marks);
}

// A CR is judged by the byte after it. Before 0x1A, or with no byte left, it is dropped without a
// mark. In the 3-byte file the next byte is 0x00 fill, so the CR counts as lone: it becomes CR LF
// under HRS, but <<^M>> with marks m and s under SRI. Literals such as "\x1A" "AB" are split
// because a hex escape would otherwise swallow the letters A to F.
const Case FileEnds[] = {
    {"empty file", "HRS", "", End, "H"},
    {"empty file", "SSI", "", End, "H"},
    {"0x1A first", "HRS", "\x1A" "AB\r\n", End, "H"},
    {"AB CR LF", "HRS", "AB\r\n", "AB\r\n" + End, "HH"},
    {"AB CR LF", "SSI", "AB\r\n", "AB\r\n" + End, "HH"},
    {"AB without line end", "HRS", "AB", "AB" + End, "H"},
    {"bytes after 0x1A", "HRS", "AB\x1A" "CD\r\nEF", "AB" + End, "H"},
    {"CR before 0x1A dropped", "HRS", "AB\r\x1A", "AB" + End, "H"},
    {"CR before 0x1A dropped", "SRI", "AB\r\x1A", "AB" + End, "H"},
    // A 3-byte file: the CR meets the 0x00 fill of its record, a lone CR.
    {"CR before the record fill", "HRS", "AB\r", "AB\r\n" + End, "HH"},
    {"CR before the record fill", "SRI", "AB\r", "AB<<^M>>" + End, "msH"},
    // Exactly one record: nothing follows the CR.
    {"CR at the end of the last record", "HRS", std::string(127, 'a') + "\r",
     std::string(127, 'a') + End, "H"},
    {"soft CR before 0x1A dropped", "SRS", "AB\x8D\x1A", "AB" + End, "H"},
};

// The end marker is looked for before bit 7 is cleared: 0x9A becomes 0x1A only afterwards, so it
// is an ordinary code, dropped or shown as <<^Z>>. A shown code prints as its value plus 0x40, so
// 0x02 gives ^B and 0x9D, cleared to 0x1D, gives ^]. 0x80 clears to 0x00 and is dropped like it,
// while 0x7F is kept.
const Case Bytes[] = {
    {"0x9A is no end marker", "HRS", "A\x9A" "B", "AB" + End, "H"},
    {"0x9A is no end marker", "HRI", "A\x9A" "B", "A<<^Z>>B" + End, "H"},
    {"bit 7 cleared", "HRS", "\xC1\xFF\x7F", "A\x7F\x7F" + End, "H"},
    {"nulls dropped", "HRS", bytes({'A', 0x00, 0x80, 'B'}), "AB" + End, "H"},
    {"codes dropped", "HRS", "a\x02" "b\x13\x1B" "c\x9D", "abc" + End, "H"},
    {"codes shown", "HRI", "a\x02" "b\x0B\x15\x1B" "c\x9D",
     "a<<^B>>b<<^K>><<^U>><<^[>>c<<^]>>" + End, "H"},
    {"form feed", "HRS", "A\x0C" "B\r\n", "A\x0C" "B\r\n" + End, "HH"},
    {"form feed shown", "HRI", "A\x0C" "B\r\n", "A<<^L>>B\r\n" + End, "HH"},
};

// A tab fills with 8 minus (length modulo 8) spaces, at least one: length 2 gives 6, length 7
// gives 1 and length 8 gives a full 8. The length is that of the piece being collected, which
// starts again at zero after a line end or a form feed.
const Case Tabs[] = {
    {"tab after two letters", "HRS", "AB\tC", "AB      C" + End, "H"},
    {"tab at the start", "HRS", "\tC", "        C" + End, "H"},
    {"tab at length 7", "HRS", "1234567\tC", "1234567 C" + End, "H"},
    {"tab at length 8", "HRS", "12345678\tC", "12345678        C" + End, "H"},
    {"tab counts from a form feed", "HRS", "AB\x0C\tC", "AB\x0C        C" + End, "H"},
    {"tab counts from the line", "HRS", "ABC\r\nD\tE", "ABC\r\nD       E" + End, "HH"},
    {"0x89 is a tab", "HRS", "A\x89" "B", "A       B" + End, "H"},
    {"tab shown", "HRI", "A\tB", "A<<^I>>B" + End, "H"},
};

// A soft return is 0x8D followed by 0x0A or 0x8A, and stripping removes both bytes. Forced hard,
// 0x8D turns into a CR that pairs only with a true 0x0A, so 0x8D 0x8A yields two line ends: one
// for the lone CR and one for the lone LF. A lone CR or LF is stripped only when soft returns are
// stripped and codes are shown; under SRS it still becomes CR LF.
const Case LineEnds[] = {
    {"soft return stripped", "SRS", "A\x8D\nB\r\n", "AB\r\n" + End, "sHH"},
    {"soft return with 0x8A stripped", "SRS", "A\x8D\x8A" "B", "AB" + End, "sH"},
    {"soft return forced hard", "HRS", "A\x8D\nB\r\n", "A\r\nB\r\n" + End, "HHH"},
    {"0x8D 0x8A forced hard", "HRS", "A\x8D\x8A" "B", "A\r\n\r\nB" + End, "HHH"},
    {"soft CR before a letter", "SRS", "A\x8D" "BC\r\n", "ABC\r\n" + End, "?\nsHH"},
    // The byte after a soft CR without its LF is kept exactly as it came.
    {"soft CR before a control code", "SRS", "A\x8D\x02" "B", "A\x02" "B" + End, "?\nsH"},
    {"soft CR before a bit-7 letter", "SRS", "A\x8D\xC2", "A\xC2" + End, "?\nsH"},
    {"soft CR before a CR LF", "SRS", "A\x8D\r\nB", "A\r\r\nB" + End, "?\nsHH"},
    {"soft CR before the record fill", "SRS", "A\x8D", std::string("A\0", 2) + End, "?\nsH"},
    {"soft CR before the record fill", "SRI", "A\x8D", std::string("A\0", 2) + End, "?\nsH"},
    {"CR before a letter", "HRS", "A\rB", "A\r\nB" + End, "HH"},
    {"CR before a letter", "SRS", "A\rB", "A\r\nB" + End, "HH"},
    {"CR before a letter shown", "HRI", "A\rB", "A<<^M>>\r\nB" + End, "mHH"},
    {"CR before a letter shown", "SRI", "A\rB", "A<<^M>>B" + End, "msH"},
    {"CR before 0x8A is lone", "HRS", "A\r\x8A" "B", "A\r\n\r\nB" + End, "HHH"},
    {"lone LF", "HRS", "A\nB", "A\r\nB" + End, "HH"},
    {"lone LF shown", "HRI", "A\nB", "A<<^J>>\r\nB" + End, "jHH"},
    {"lone LF shown", "SRI", "A\nB", "A<<^J>>B" + End, "jsH"},
    {"CR LF after an empty line", "HRS", "\r\n\r\n", "\r\n\r\n" + End, "HHH"},
};

TEST(NeuterFile, FileEndsAndTheEndMarker) {
  for (const Case& c : FileEnds) check(c);
}

TEST(NeuterFile, ByteValues) {
  for (const Case& c : Bytes) check(c);
}

TEST(NeuterFile, TabStopsCountFromThePiece) {
  for (const Case& c : Tabs) check(c);
}

TEST(NeuterFile, LineEnds) {
  for (const Case& c : LineEnds) check(c);
}

// Soft hyphens follow the soft returns; 0x1E and hard spaces ignore every
// option.
TEST(NeuterFile, HyphensAndHardSpacesUnderEveryOption) {
  for (std::string_view answers : test::AllAnswers) {
    const bool forced_hard = answers[0] == 'H';
    // Case keeps only a pointer and a string_view need not end in a 0x00, so the answers are
    // copied into a string that lives through the three checks.
    const std::string name(answers);
    // The soft hyphen becomes a real hyphen only where soft returns are forced hard; where the
    // lines are joined it disappears. Setting bit 7 changes nothing.
    check({"0x1F 0x9F", name.c_str(), "a\x1F" "b\x9F" "c",
           (forced_hard ? "a-b-c" : "abc") + End, "H"});
    check({"0x1E 0x9E", name.c_str(), "a\x1E" "b\x9E" "c", "abc" + End, "H"});
    check({"0x0F 0x8F", name.c_str(), "a\x0F" "b\x8F" "c", "a b c" + End, "H"});
  }
}

// A line is tested only when CR LF closes it, or a soft return forced hard. Letter case and bit 7
// do not matter: 0xAE 0xD0 reads as .P. A dropped line leaves no mark, so .pa CR LF B CR LF gives
// HH, one for B and one for End. A shown code, a form feed or a stripped soft return writes out
// the piece before it, so a command right behind one still stands at the start of its own piece
// and is recognized.
const Case DotCommands[] = {
    {".pa dropped", "HSS", ".pa\r\nB\r\n", "B\r\n" + End, "HH"},
    {".PA 2 dropped", "HSS", ".PA 2\r\nB\r\n", "B\r\n" + End, "HH"},
    {".Page dropped", "HSS", ".Page\r\nB\r\n", "B\r\n" + End, "HH"},
    {".he Title dropped", "SSI", ".he Title\r\nB\r\n", "B\r\n" + End, "HH"},
    {"bit-7 command", "HSS", "\xAE\xD0" "a\r\nB\r\n", "B\r\n" + End, "HH"},
    {"bit-7 command", "HSS", ".p\xC1\r\nB\r\n", "B\r\n" + End, "HH"},
    {".pa retained", "HRS", ".pa\r\nB\r\n", ".pa\r\nB\r\n" + End, "HHH"},
    {"..x written", "HSS", "..x\r\n", "..x\r\n" + End, "HH"},
    {".zz written", "HSS", ".zz\r\n", ".zz\r\n" + End, "HH"},
    {"MailMerge .av written", "HSS", ".av NAME\r\n", ".av NAME\r\n" + End, "HH"},
    {".p alone written", "HSS", ".p\r\n", ".p\r\n" + End, "HH"},
    {". alone written", "HSS", ".\r\n", ".\r\n" + End, "HH"},
    {"lone CR: not tested", "HSS", ".pa\rB", ".pa\r\nB" + End, "HH"},
    {"lone LF: not tested", "HSS", ".pa\nB", ".pa\r\nB" + End, "HH"},
    {"end of input: not tested", "HSS", ".pa", ".pa" + End, "H"},
    {"stripped soft CR: not tested", "SSS", ".pa\x8D\nB", ".paB" + End, "sH"},
    {"forced soft CR: tested", "HSS", ".pa\x8D\nB", "B" + End, "H"},
    {"line after a soft return tested whole", "SSS", "A\x8D\n.pa\r\nB",
     "AB" + End, "sH"},
    {"code before .pa", "HSI", "\x02.pa\r\nB\r\n", "<<^B>>B\r\n" + End, "HH"},
    {"form feed before .pa", "HSS", "\x0C.pa\r\nB", "\x0C" "B" + End, "H"},
};

TEST(NeuterFile, DotCommandLines) {
  for (const Case& c : DotCommands) check(c);
}

// The guard writes a piece once it holds 248 bytes and adds a * each time, but the text of the
// warning appears once. 600 bytes split into 248, 248 and 104, hence two stars. In the tab row,
// 247 modulo 8 is 7, so the tab adds one space and brings the piece to exactly 248.
TEST(NeuterFile, LongLineWrittenInPiecesWithOneWarning) {
  const std::string x300(300, 'x');
  const std::string x600(600, 'x');
  const std::string x248(248, 'x');
  // Three bytes of command and 245 of filler make exactly 248, so the guard fires before the CR is
  // read.
  const std::string dot248 = ".pa" + std::string(245, 'x');
  const Case cases[] = {
      {"300 bytes", "HRS", x300, x300 + End, Warning + "*H"},
      {"600 bytes", "SSI", x600, x600 + End, Warning + "**H"},
      {"248 bytes then CR LF", "HRS", x248 + "\r\nB", x248 + "\r\nB" + End,
       Warning + "*HH"},
      // The guard writes the piece before the CR, so CR LF closes an empty
      // line and the dot-command test never sees it.
      {"248 bytes of .pa then CR LF", "HSS", dot248 + "\r\n", dot248 + "\r\n" + End,
       Warning + "*HH"},
      {"247 bytes then CR LF", "HRS", x248.substr(1) + "\r\n",
       x248.substr(1) + "\r\n" + End, "HH"},
      {"tab up to the limit", "HRS", std::string(247, 'x') + "\tyz",
       std::string(247, 'x') + " yz" + End, Warning + "*H"},
      // The piece grows past the limit, but is written before the guard
      // looks again.
      {"a code starts a new piece", "HRI", std::string(200, 'x') + "\x02" + std::string(100, 'y'),
       std::string(200, 'x') + "<<^B>>" + std::string(100, 'y') + End, "H"},
      {"code across the limit", "HRI", std::string(247, 'x') + "\r" + "yz",
       std::string(247, 'x') + "<<^M>>\r\nyz" + End, "mHH"},
  };
  for (const Case& c : cases) check(c);
}

TEST(NeuterFile, WarningOncePerFileAgainAfterTheReset) {
  test::TempDir dir;
  // One state serves both conversions, so a flag left standing by the first would suppress the
  // second warning.
  NeuterState state;
  const NeuterOptions options = options_from("HRS");
  // Each line of 300 passes the limit once, leaving 52 bytes for its line end. That gives two
  // stars, but a single warning ahead of the first.
  const std::string long_lines = std::string(300, 'x') + "\r\n" + std::string(300, 'y');
  EXPECT_EQ(convert(dir, long_lines, options, state).marks, Warning + "*H*H");
  // convert() resets the per-file flags as the cycle does.
  EXPECT_EQ(convert(dir, long_lines, options, state).marks, Warning + "*H*H");
  // The flags are raised by hand so that the direct call to reset_for_file has something to clear.
  state.long_line_warned = true;
  state.read_ahead = true;
  reset_for_file(state);
  EXPECT_FALSE(state.long_line_warned);
  EXPECT_FALSE(state.read_ahead);
  EXPECT_FALSE(state.dot_command_found);
}

TEST(NeuterFile, OutputLongerThanARecordKeepsTheChannelsFill) {
  std::string input;
  // Each turn adds a command line that is dropped and a line whose soft return is stripped, so the
  // output is one unbroken line. It has 10 texts of 6 bytes and 30 of 7, or 270 bytes; with the 5
  // of End it runs past two records of 128.
  for (int i = 0; i < 40; ++i) input += ".pa\r\nline " + std::to_string(i) + "\x8D\n";
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += "line " + std::to_string(i);
  const test::Converted got = convert(input, options_from("SSS"));
  EXPECT_EQ(got.file, as_closed_file(expected + End));
  EXPECT_EQ(got.file.size() % 128, 0u);
}

}  // namespace
}  // namespace kestra
