// The forms for today's tools: from-wordstar --unix, to-wordstar --lf and
// --utf8. Without them the bytes are the interactive program's (see
// test_batch_identity); with them, these.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "batch/utf8.h"
#include "platform/channels.h"
#include "platform/mark_sink.h"
#include "support/batch_run.h"
#include "support/neuter_harness.h"
#include "support/temp_dir.h"
#include "to_wordstar/soften.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string convert(const std::vector<std::string>& flags, const std::string& input) {
  std::vector<std::string> args = flags;
  args.insert(args.end(), {"-", "-"});
  const BatchResult r = run_kestra(args, from_pipe(input));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return r.out;
}

struct Case {
  std::vector<std::string> flags;
  std::string input;
  std::string output;
};

TEST(BatchForms, UnixTextHasLfLineEndsAndEndsWithItsLastLine) {
  const std::vector<std::string> unix_text = {"from-wordstar", "--unix"};
  const std::vector<std::string> joined = {"from-wordstar", "--unix", "--strip-soft-returns"};
  const Case cases[] = {
      {unix_text, "", ""},
      {unix_text, "\x1a" "after the end", ""},
      {unix_text, "AB", "AB\n"},
      {unix_text, "AB\r\n", "AB\n"},
      {unix_text, "AB\r\n\r\n", "AB\n\n"},
      {unix_text, "a\x8d\nb\r\n\x1a", "a\nb\n"},
      {joined, "a\x8d\nb\r\n\x1a", "ab\n"},
      {joined, "abc\x8d\n", "abc\n"},  // the last piece went out without a line end
      {unix_text, "x\x0c", "x\x0c\n"},
      {{"from-wordstar", "--unix", "--identify-codes"}, "a\x02" "b\r\n", "a<<^B>>b\n"},
      {unix_text, "a\rb\nc", "a\nb\nc\n"},
      {unix_text, std::string(128, 'q'), std::string(128, 'q') + "\n"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(convert(k.flags, k.input), k.output) << testing::PrintToString(k.input);
}

TEST(BatchForms, UnixTextIsTheRecordFormWithoutItsEnd) {
  std::ifstream sample(fs::path(KESTRA_SOURCE_DIR) / "tests/data/PROJECT.WS", std::ios::binary);
  const std::string input{std::istreambuf_iterator<char>(sample), {}};
  const std::string records = convert({"from-wordstar"}, input);
  const std::string text = convert({"from-wordstar", "--unix"}, input);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\x1a"s), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  std::string as_records;
  for (char c : text) as_records += c == '\n' ? "\r\n" : std::string(1, c);
  ASSERT_EQ(records.substr(0, as_records.size()), as_records);
  // What follows in the record form is the end: the end-marker line (after
  // an empty line when the document's last line had its line end), the
  // channel's 0x1A and the record's fill.
  const std::string end = records.substr(as_records.size(), 4);
  EXPECT_TRUE(end == "\x1a\r\n\x1a" || (end == "\r\n\x1a\r" &&
                                         records.substr(as_records.size() + 4, 2) == "\n\x1a"))
      << testing::PrintToString(end);
  EXPECT_EQ(records.size() % 128, 0u);
}

TEST(BatchForms, LfEndsALineAsCrLfDoes) {
  const std::vector<std::string> lf = {"to-wordstar", "--lf"};
  const Case cases[] = {
      {lf, "T1\nT2\n\nT4\n", as_closed_file("T1 \x8d\nT2 \r\n\r\nT4 \r\n\r\n\x1a")},
      {lf, "a\n\rb", as_closed_file("a \r\n\r\nb \r\n\r\n\x1a")},
      {lf, "a\r\nb\rc\n\x1a", as_closed_file("a \x8d\nb \x8d\nc \r\n\r\n\x1a")},
      {lf, "a\0b\n\x1a"s, as_closed_file("ab \r\n\r\n\x1a")},
      // Without it an LF stays in the line, as in the interactive program.
      {{"to-wordstar"}, "T1\nT2\n\x1a", as_closed_file("T1\nT2\n \r\n\r\n\x1a")},
  };
  for (const Case& k : cases)
    EXPECT_EQ(convert(k.flags, k.input), k.output) << testing::PrintToString(k.input);
}

TEST(BatchForms, LfTextConvertsAsTheSameTextWithCrLf) {
  // Long paragraphs, blank and indented lines, lines past 255 bytes, nulls,
  // over more than one block.
  std::mt19937 rng(437);
  std::string unix_text;
  while (unix_text.size() < 700'000) {
    const unsigned kind = rng() % 20;
    if (kind == 0) unix_text += "\n";
    else if (kind == 1) unix_text += "    indented\n";
    else if (kind == 2) unix_text += std::string(200 + rng() % 200, 'w') + "\n";
    else if (kind == 3) unix_text += "nul\0l   \n"s;
    else unix_text += std::string(40 + rng() % 40, 'a' + static_cast<char>(rng() % 26)) + " \n";
  }
  std::string dos_text;
  for (char c : unix_text) dos_text += c == '\n' ? "\r\n" : std::string(1, c);
  EXPECT_TRUE(convert({"to-wordstar", "--lf"}, unix_text) == convert({"to-wordstar"}, dos_text));
}

// The core itself with small blocks, so that block ends fall next to
// every LF, CR and 0x00: the marks must agree too.
TEST(BatchForms, LfEndsLinesAtEveryPlaceOfABlock) {
  TempDir dir;
  const auto soften = [&](const std::string& input, bool lf, std::size_t block) {
    CapturingSink marks;
    SoftenOptions options;
    options.lf_ends_line = lf;
    const std::string file = through_files(dir, input, "in", "out", block,
                                           [&](InputStream& in, OutputStream& out) {
                                             soften_file(in, out, options, marks);
                                           });
    return file + "|" + marks.marks;
  };
  std::mt19937 rng(1988);
  for (const std::size_t block : {std::size_t{128}, std::size_t{384}}) {
    for (int round = 0; round < 6; ++round) {
      std::string unix_text;
      while (unix_text.size() < 5000u + 3000u * round) {
        const unsigned n = rng() % 9 == 0 ? 250 + rng() % 300 : rng() % 90;
        for (unsigned i = 0; i < n; ++i) {
          const unsigned pick = rng() % 60;
          unix_text.push_back(pick == 0 ? '\0' : pick == 1 ? ' ' : pick == 2 ? '\r' : "ab. \t"[pick % 5]);
        }
        unix_text += "\n";
      }
      // A CR that ends a line, and then an LF, is one line end either way.
      std::string dos_text;
      for (std::size_t i = 0; i < unix_text.size(); ++i) {
        const bool after_cr = i > 0 && unix_text[i - 1] == '\r';
        dos_text += unix_text[i] == '\n' && !after_cr ? "\r\n" : std::string(1, unix_text[i]);
      }
      SCOPED_TRACE("block " + std::to_string(block) + ", round " + std::to_string(round));
      ASSERT_EQ(soften(unix_text, true, block), soften(dos_text, false, block));
    }
  }
}

// Each character beyond ASCII as WordStar's extended character: 1Bh, its
// code page 437 byte, 1Ch (a bare byte with bit 7 would be a word end).
TEST(BatchForms, Utf8IsWrittenAsCodePage437ExtendedCharacters) {
  const std::vector<std::string> utf8 = {"to-wordstar", "--utf8"};
  const Case cases[] = {
      {utf8, "Caf\u00e9 na\u00efve \u00bd\r\n",
       as_closed_file("Caf\x1b\x82\x1c na\x1b\x8b\x1cve \x1b\xab\x1c \r\n\r\n\x1a")},
      {utf8, "\ufeffBOM first\r\n", as_closed_file("BOM first \r\n\r\n\x1a")},
      {utf8, "\u2500\u2502 \u03c0\r\n",
       as_closed_file("\x1b\xc4\x1c\x1b\xb3\x1c \x1b\xe3\x1c \r\n\r\n\x1a")},
      {{"to-wordstar", "--utf8", "--lf"}, "\u00c7a\n\u00e7a\n",
       as_closed_file("\x1b\x80\x1c" "a \x8d\n\x1b\x87\x1c" "a \r\n\r\n\x1a")},
  };
  for (const Case& k : cases)
    EXPECT_EQ(convert(k.flags, k.input), k.output) << k.input;
}

TEST(BatchForms, ACharacterCodePage437LacksNamesItsPlaceAndWritesNothing) {
  struct Bad {
    std::string input;
    std::string problem;
  };
  const Bad cases[] = {
      {"one\r\ntwo \u20ac\r\n", "line 2, column 5: U+20AC is not in code page 437"},
      {"a\nb\rc\r\n\u00e9\u2665", "line 4, column 2: U+2665 is not in code page 437"},
      {"\ufeff\U0001F600", "line 1, column 1: U+1F600 is not in code page 437"},
      {"ok\xe9 latin-1\r\n", "line 1, column 3: not UTF-8 (byte 0x20)"},
      {"\xc0\xaf", "line 1, column 1: not UTF-8 (byte 0xC0)"},
      {"x\xed\xa0\x80", "line 1, column 2: not UTF-8 (byte 0x80)"},
      {"\xe0\x80\xaf", "line 1, column 1: not UTF-8 (byte 0xAF)"},
      {"end\xe2\x82", "line 1, column 4: not UTF-8 (the input ends inside a character)"},
  };
  for (const Bad& k : cases) {
    TempDir dir;
    dir.write_file("in.txt", k.input);
    dir.write_file("kept.ws", "what was there");
    for (const char* output : {"new.ws", "kept.ws"}) {
      const BatchResult r = run_kestra({"to-wordstar", "--utf8", dir / "in.txt", dir / output});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "kestra: " + dir / "in.txt" + ": " + k.problem + "\n");
    }
    EXPECT_FALSE(dir.exists("new.ws"));
    EXPECT_EQ(dir.read_file("kept.ws"), "what was there");
    // Nothing on standard output either, even from a pipe.
    const BatchResult piped = run_kestra({"to-wordstar", "--utf8", "-", "-"}, from_pipe(k.input));
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, "kestra: standard input: " + k.problem + "\n");
  }
}

// The converted input waits in $TMPDIR (or /tmp) until it is known to be
// good, and leaves nothing there; a TMPDIR that is not there is named.
TEST(BatchForms, Utf8SpoolsInTmpdir) {
  TempDir dir;
  dir.write_file("in.txt", "caf\xc3\xa9\r\n");
  dir.write_file("cp437.txt", "caf\x1b\x82\x1c\r\n");  // é as the extended character
  ASSERT_EQ(run_kestra({"to-wordstar", dir / "cp437.txt", dir / "want.ws"}).status, 0);
  std::filesystem::create_directory(dir.path() / "tmp");
  const auto run = [&](const std::string& tmpdir) {
    return run_kestra({"to-wordstar", "--utf8", dir / "in.txt", dir / "out.ws"},
                      with_environment({"TMPDIR=" + tmpdir}));
  };
  for (const std::string& tmpdir : {std::string(), dir / "tmp"}) {
    SCOPED_TRACE(tmpdir);
    const BatchResult r = run(tmpdir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read_file("out.ws"), dir.read_file("want.ws"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
  }
  fs::remove(dir.path() / "out.ws");
  const BatchResult r = run(dir / "gone");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestra: " + dir / "gone" + ": No such file or directory\n");
  EXPECT_FALSE(dir.exists("out.ws"));
}

TEST(BatchForms, Utf8DecodingAcrossFeeds) {
  // One byte at a time gives what the whole does.
  const std::string text = "a\u00e9\r\n\u2591b\u00a0";
  std::string whole, bytewise;
  Utf8ToCp437 a, b;
  ASSERT_TRUE(a.feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, whole));
  for (char c : text)
    ASSERT_TRUE(b.feed({reinterpret_cast<const std::uint8_t*>(&c), 1}, bytewise));
  EXPECT_TRUE(a.finish() && b.finish());
  EXPECT_EQ(whole, "a\x82\r\n\xb0" "b\xff");
  EXPECT_EQ(bytewise, whole);
}

}  // namespace
}  // namespace kestra::test
