// Plain text to WordStar over whole files: output file bytes after the
// channel's close, and the progress marks.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "platform/channels.h"
#include "platform/host_fs.h"
#include "support/neuter_harness.h"
#include "support/reference_models.h"
#include "support/temp_dir.h"
#include "to_wordstar/soften.h"

namespace kestra {
namespace {

using test::as_closed_file;
using test::CapturingSink;
using test::Converted;
using test::TempDir;

// The tables of cases are built from these strings and from letters(). Globals in one file are
// initialised from top to bottom, so the strings must stay above the tables.
const std::string Hard = "\r\n";
// A CR with its high bit set, then a plain LF; that one bit tells a soft line end from a hard one.
const std::string Soft = "\x8D\x0A";
const std::string Eof = "\x1A";

// Text without spaces that shows where a long line was cut.
std::string letters(std::size_t n, std::size_t offset = 0) {
  // The offset continues the alphabet where an earlier piece stopped, so letters(600) equals
  // letters(255) + letters(255, 255) + letters(90, 510).
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (offset + i) % 26));
  return s;
}

using Pass = void (*)(InputStream&, OutputStream&, MarkSink&);

Converted convert(const TempDir& dir, std::string_view input, Pass pass = &soften_file,
                  std::size_t block_size = DefaultBlockSize) {
  Converted result;
  // The pass writes its marks here while through_files() runs, so they are taken only after it has
  // returned.
  CapturingSink sink;
  result.file = test::through_files(dir, input, "IN.TXT", "OUT.WS", block_size,
                                    [&](InputStream& in, OutputStream& out) { pass(in, out, sink); });
  result.marks = std::move(sink.marks);
  return result;
}

Converted convert(std::string_view input) {
  TempDir dir;
  return convert(dir, input);
}

struct Case {
  const char* name;
  std::string input;
  std::string written;  // what the converter writes, before the channel's close
  // One letter for each decision: 's' and 'h' when the held-back end of a body line is written
  // soft or hard, 'H' for the hard end of a break line or of a long line's tail, '*' for a full
  // piece of 255 bytes. The ends written when the data runs out after a body line have no mark.
  std::string marks;
};

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  const Converted got = convert(c.input);
  EXPECT_EQ(got.file, as_closed_file(c.written));
  EXPECT_EQ(got.marks, c.marks);
}

// A body line's end waits for the next line: another body line makes it soft; a blank line, or one
// that begins with a space, tab or period, makes it hard. In "sshH" below, two ends turn soft, the
// third turns hard before the blank line, and the blank line adds its own. A body line that comes
// last gets two hard ends. Literals such as "\x1A" "abc" are split because a hex escape would take
// the letters a to f as further digits.
const Case Lines[] = {
    {"empty file", "", Eof, ""},
    {"0x1A first", "\x1A" "abc\r\n", Eof, ""},
    {"one line", "abc\r\n\x1A", "abc " + Hard + Hard + Eof, ""},
    {"one line without line end", "abc\x1A", "abc " + Hard + Hard + Eof, ""},
    {"paragraph, blank line, paragraph",
     "First line\r\nsecond line\r\nthird line\r\n\r\nNext one\r\n\x1A",
     "First line " + Soft + "second line " + Soft + "third line " + Hard + Hard +
         "Next one " + Hard + Hard + Eof,
     "sshH"},
    {"trailing spaces become one",
     "one   \r\ntwo \r\n\x1A", "one " + Soft + "two " + Hard + Hard + Eof, "s"},
    {"tabs are not trimmed",
     "one\t\r\ntwo\t  \r\n\x1A", "one\t " + Soft + "two\t " + Hard + Hard + Eof, "s"},
    {"leading and trailing spaces after a body line",
     "body\r\n  indented   \r\n\x1A", "body " + Hard + "  indented " + Hard + Eof, "hH"},
    {"period and tab lines stand alone",
     "one\r\n.pa\r\ntwo\r\n\tthree\r\nfour\r\n\x1A",
     "one " + Hard + ".pa " + Hard + "two " + Hard + "\tthree " + Hard + "four " +
         Hard + Hard + Eof,
     "hHhH"},
    {"break lines in a row",
     ".he title\r\n.pa\r\n\r\n\x1A", ".he title " + Hard + ".pa " + Hard + Hard + Eof, "HHH"},
    {"space-only line is a blank line",
     "one\r\n     \r\ntwo\r\n\x1A", "one " + Hard + Hard + "two " + Hard + Hard + Eof, "hH"},
    {"lone CR ends a line",
     "one\rtwo\r\x1A", "one " + Soft + "two " + Hard + Hard + Eof, "s"},
    {"CR followed by a null",
     std::string("one\r\0two\r\n\x1A", 11), "one " + Soft + "two " + Hard + Hard + Eof, "s"},
    {"bytes after the first 0x1A are not read",
     "one\r\n\x1A" "two\r\n", "one " + Hard + Hard + Eof, ""},
};

TEST(SoftenFile, Lines) {
  for (const Case& c : Lines) check(c);
}

const std::string L255 = letters(255);
const std::string L300 = letters(300);

// A line of 255 bytes or more is cut into pieces of 255, each trimmed and given one space, with no
// line end between them. The tail gets a hard end at once, even when it is empty: 255 letters and
// a CR LF give "*H". A held-back body line before a long line loses its end, unless the long line
// begins with a space, in which case the end is written hard.
const Case LongLines[] = {
    {"300 bytes alone", L300 + "\r\n\x1A",
     L300.substr(0, 255) + " " + L300.substr(255) + " " + Hard + Eof, "*H"},
    {"exactly 255 bytes alone", L255 + "\r\n\x1A", L255 + " " + Hard + Eof, "*H"},
    {"300 bytes after a body line drops the pending line end",
     "body\r\n" + L300 + "\r\n\x1A",
     "body " + L300.substr(0, 255) + " " + L300.substr(255) + " " + Hard + Eof, "*H"},
    {"255 bytes after a body line", "body\r\n" + L255 + "\r\n\x1A",
     "body " + L255 + " " + Hard + Eof, "*H"},
    {"three pieces", letters(600) + "\r\nnext\r\n\x1A",
     letters(255) + " " + letters(255, 255) + " " + letters(90, 510) + " " + Hard +
         "next " + Hard + Hard + Eof,
     "**H"},
    {"full piece that begins with a space, after a body line",
     "body\r\n " + letters(254) + "tail\r\n\x1A",
     "body " + Hard + " " + letters(254) + " tail " + Hard + Eof, "h*H"},
    {"full piece of only spaces",
     "body\r\n" + std::string(255, ' ') + "tail\r\n\x1A",
     "body " + Hard + "tail " + Hard + Eof, "h*H"},
    // The spaces at the end of the first piece become its one space; those
    // that begin the next piece stay, and make it a break line.
    {"boundary inside a run of spaces",
     "body\r\n" + letters(250) + std::string(10, ' ') + "end\r\n\x1A",
     "body " + letters(250) + " " + std::string(5, ' ') + "end " + Hard + Eof, "*H"},
    {"run of spaces that begins the second piece",
     L255 + "   end\r\nnext\r\n\x1A",
     L255 + " " + "   end " + Hard + "next " + Hard + Hard + Eof, "*H"},
    {"ends right after a full piece", L255 + "\x1A", L255 + " " + Eof, "*"},
    {"a one-byte tail at the end of the data", letters(256) + "\x1A",
     letters(255) + " " + letters(1, 255) + " " + Hard + Eof, "*H"},
    {"lone LF does not end a line",
     std::string(99, 'x') + "\n" + std::string(99, 'y') + "\n" + std::string(99, 'z') +
         "\n\x1A",
     std::string(99, 'x') + "\n" + std::string(99, 'y') + "\n" + std::string(55, 'z') +
         " " + std::string(44, 'z') + "\n " + Hard + Eof,
     "*H"},
    {"LF then CR stay in the line", "one\n\rtwo\r\n\x1A",
     "one\n\rtwo " + Hard + Hard + Eof, ""},
};

TEST(SoftenFile, LongLines) {
  for (const Case& c : LongLines) check(c);
}

// Without a 0x1A the input runs on through the 0x00 fill of its last record.
const Case FileEnds[] = {
    {"no 0x1A, length not a multiple of 128", "one\r\ntwo\r\n",
     "one " + Soft + "two " + Hard + Hard + Eof, "shH"},
    {"no 0x1A, exactly one record", std::string(126, 'x') + "\r\n",
     std::string(126, 'x') + " " + Hard + Hard + Eof, ""},
    {"no 0x1A, a full piece last", L255, L255 + " " + Hard + Eof, "*H"},
    {"no 0x1A and no line end", "one", "one " + Hard + Hard + Eof, ""},
};

// The fill matters because its nulls are dropped but still form a line. "one\r\ntwo\r\n" has 10
// bytes, so 118 nulls follow and make a blank line, hence "shH"; 126 letters and CR LF fill the
// record, so nothing follows and there are no marks.
TEST(SoftenFile, FileEnds) {
  for (const Case& c : FileEnds) check(c);
}

// Inputs with a null in them carry an explicit length, since a std::string made from a bare
// literal would stop at the first null. The length has to be changed along with the text.
const Case Bytes[] = {
    {"0x00 dropped, high bytes unchanged",
     std::string("a\0b\x80\x8D\x0A" "c\xFF\xE9\r\n\x1A", 12),
     "ab\x80\x8D\x0A" "c\xFF\xE9 " + Hard + Hard + Eof, ""},
    {"0x00 before a period does not hide it",
     std::string("body\r\n\0\0.pa\r\n\x1A", 14), "body " + Hard + ".pa " + Hard + Eof, "hH"},
    {"0x00 is not counted in a piece",
     letters(100) + std::string(1, '\0') + letters(155, 100) + "\r\n\x1A",
     letters(255) + " " + Hard + Eof, "*H"},
    {"soft line end in the input passes through",
     "one\x8D\r\ntwo\r\n\x1A", "one\x8D " + Soft + "two " + Hard + Hard + Eof, "s"},
};

TEST(SoftenFile, Bytes) {
  for (const Case& c : Bytes) check(c);
}

TEST(SoftenFile, LongParagraphFillsTheLastRecordFromThePreviousOne) {
  std::string input, written;
  for (int i = 0; i < 40; ++i) {
    const std::string line = "line " + std::to_string(i) + " of the paragraph";
    input += line + "   \r\n";
    // The soft end goes in front of each line but the first, so 40 lines have 39 of them.
    written += (i ? Soft : "") + line + " ";
  }
  input += "\x1A";
  // The text comes to 1073 bytes, which is eight records of 128 and 49 bytes of a ninth, so the
  // close has 79 bytes left to fill.
  written += Hard + Hard + Eof;
  const Converted got = convert(input);
  EXPECT_EQ(got.file, as_closed_file(written));
  EXPECT_EQ(got.marks, std::string(39, 's'));
}

TEST(SoftenFile, EachFileStartsWithClearedFlags) {
  // The first file ends right after a full piece: the second's first line
  // must not be taken for the tail of that long line.
  TempDir dir;
  const Converted first = convert(dir, "body\r\n" + L255 + "\x1A");
  EXPECT_EQ(first.file, as_closed_file("body " + L255 + " " + Eof));
  EXPECT_EQ(first.marks, "*");
  // Both runs share the process and the directory. Had the long-line state survived, "abc" would
  // end with a single hard line end and an 'H' mark.
  const Converted second = convert(dir, "abc\r\n\x1A");
  EXPECT_EQ(second.file, as_closed_file("abc " + Hard + Hard + Eof));
  EXPECT_EQ(second.marks, "");
}

// Lines of every kind, with CR, LF and 0x00 in awkward places and lengths
// around 255, in files long enough to cross the channel's blocks.
std::string random_text(std::mt19937& rng, std::size_t size) {
  // The four spaces make runs and trailing spaces likelier. There is no 0x1A here, so the caller
  // decides whether the data ends early.
  static const std::string Alphabet = "abcdefghijklmnopqrstuvwxyz    .\t\x8D\xFF";
  std::string s;
  while (s.size() < size) {
    // About one line in ten is 250 to 520 bytes long, which gives lines just under one piece, just
    // over it and of two pieces and more; the others have at most 80 bytes.
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 9)(rng) == 0
                                   ? std::uniform_int_distribution<std::size_t>(250, 520)(rng)
                                   : std::uniform_int_distribution<std::size_t>(0, 80)(rng);
    for (std::size_t i = 0; i < length; ++i) {
      // LF, null and CR each turn up about once in 200 bytes; the other picks choose from the
      // alphabet.
      const unsigned pick = std::uniform_int_distribution<unsigned>(0, 199)(rng);
      if (pick == 0)
        s.push_back('\n');
      else if (pick == 1)
        s.push_back('\0');
      else if (pick == 2)
        s.push_back('\r');
      else
        s.push_back(Alphabet[pick % Alphabet.size()]);
    }
    switch (std::uniform_int_distribution<unsigned>(0, 19)(rng)) {
      case 0: s += "\r"; break;
      case 1: s += "\n"; break;
      // The length of 3 is needed to keep the null between CR and LF and the LF after it.
      case 2: s += std::string("\r\0\n", 3); break;
      default: s += "\r\n"; break;
    }
  }
  return s;
}

// Each round adds 60000 bytes to the least size of the input, so six rounds reach 303000 and four
// reach 183000.
struct Blocks {
  std::size_t size;
  int rounds;
};

// Small blocks put many block ends inside lines, right after a CR, and
// inside runs of 255 bytes.
const Blocks BlockSizes[] = {{128, 6}, {384, 6}, {DefaultBlockSize, 4}};

// Pass is a plain function pointer with no room for options, so the LF rule needs a function of
// its own.
void soften_with_lf_line_ends(InputStream& in, OutputStream& out, MarkSink& marks) {
  soften_file(in, out, {.lf_ends_line = true}, marks);
}

// The converter, with either rule for line ends, against the conversion by
// its rules over the record model: the same file and the same marks.
void expect_by_the_rules(const TempDir& dir, const std::string& input, std::size_t block) {
  for (const bool lf_ends_line : {false, true}) {
    SCOPED_TRACE(lf_ends_line ? "LF ends a line" : "CR ends a line");
    const SoftenOptions options{.lf_ends_line = lf_ends_line};
    // The model is given the input and the options but no block size, so every block size has to
    // lead to this one result.
    const test::ByTheRules want = test::soften_by_the_rules(input, options);
    // soften_file is overloaded, and the cast picks the form without options.
    const Pass pass = lf_ends_line ? &soften_with_lf_line_ends : static_cast<Pass>(&soften_file);
    const Converted got = convert(dir, input, pass, block);
    ASSERT_EQ(got.file, as_closed_file(want.written));
    ASSERT_EQ(got.marks, want.marks);
  }
}

TEST(SoftenFile, SameAsTheConversionByItsRules) {
  TempDir dir;
  // One generator serves all rounds, so a change to the sizes or the order of rounds changes every
  // later input. The distributions are not fixed by the standard, so another library may make
  // other texts from the same seed.
  std::mt19937 rng(20240501);
  for (const Blocks& blocks : BlockSizes) {
    for (int round = 0; round < blocks.rounds; ++round) {
      std::string input = random_text(rng, 3000 + round * 60000);
      // In rounds 1 and 4 the data ends at three quarters of the input, and the rest must have no
      // effect.
      if (round % 3 == 1) input.insert(input.begin() + input.size() * 3 / 4, '\x1A');
      SCOPED_TRACE("block " + std::to_string(blocks.size) + ", round " + std::to_string(round));
      expect_by_the_rules(dir, input, blocks.size);
    }
  }
}

TEST(SoftenFile, LineEndsAtEveryPlaceOfABlock) {
  TempDir dir;
  // Each step moves the line ends by one byte over two records and a little more. At shift 127 the
  // first CR is the last byte of a block and its LF the first of the next.
  for (std::size_t shift = 0; shift < 2 * RecordSize + 8; ++shift) {
    // The pieces after the first line end put a CR right after a long line's tail, right after a
    // full piece of 255, and after an LF, while the parts of varying length move them against the
    // block ends.
    const std::string input = std::string(shift, 'x') + "\r\n" + letters(300) + "\ry\r\n" +
                              letters(255) + "\r" + letters(shift) + "\n" + letters(254) + "\n\r" +
                              letters(shift / 2) + "\x1A";
    SCOPED_TRACE("shift " + std::to_string(shift));
    expect_by_the_rules(dir, input, RecordSize);
  }
}

}  // namespace
}  // namespace kestra
