// Plain text to WordStar with the characters from 80h written as extended
// characters (1Bh xx 1Ch), as to-wordstar --utf8 writes them: the pieces of
// a long line count the bytes written and never split a triple; text
// without such characters comes out exactly as the classic rules write it.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "batch/utf8.h"
#include "platform/cp437.h"
#include "platform/streams.h"
#include "support/memory_files.h"
#include "support/neuter_harness.h"
#include "support/reader_harness.h"
#include "support/reference_models.h"
#include "to_wordstar/soften.h"

namespace kestra {
namespace {

using namespace std::string_literals;
using test::as_closed_file;

struct Softened {
  std::string file;
  std::string marks;
};

std::string soften_into(std::string_view input, const SoftenOptions& options, std::size_t block,
                        MarkSink& marks) {
  std::string file;
  InputStream in(std::make_unique<test::MemoryInput>(input), block);
  OutputStream out(std::make_unique<test::MemoryOutput>(file), block);
  soften_file(in, out, options, marks);
  out.close();
  return file;
}

// With marks, as the interactive program converts; the command line's
// marks go nowhere, and it must write the same file.
Softened soften(std::string_view input, bool extended, bool lf = false,
                std::size_t block = DefaultBlockSize) {
  const SoftenOptions options{.lf_ends_line = lf, .extended_characters = extended};
  Softened r;
  test::CapturingSink marks;
  r.file = soften_into(input, options, block, marks);
  r.marks = marks.marks;
  NullSink nowhere;
  EXPECT_EQ(soften_into(input, options, block, nowhere), r.file) << "without marks";
  return r;
}

std::string times(std::size_t n, std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}

const std::string E = "\x82";               // é in code page 437, as spooled
const std::string T = "\x1B\x82\x1C";       // é as WordStar writes it
const std::string Soft = "\x8D\x0A";

TEST(SoftenExtended, WritesTriplesAndCutsPiecesByTheBytesWritten) {
  const struct {
    const char* what;
    std::string input;
    std::string written;  // before the close
    std::string marks;
  } cases[] = {
      {"a character", "Caf" + E + " au lait.\r\n\x1A", "Caf" + T + " au lait. \r\n\r\n\x1A", ""},
      {"a paragraph", "caf" + E + "\r\nau lait\r\n\x1A", "caf" + T + " " + Soft + "au lait \r\n\r\n\x1A",
       "s"},
      {"a body line may begin with one", E + "tude\r\nsuite\r\n\x1A",
       T + "tude " + Soft + "suite \r\n\r\n\x1A", "s"},
      {"a break line", "a\r\n " + E + "x\r\n\x1A", "a \r\n " + T + "x \r\n\x1A", "hH"},
      {"trailing spaces after one", "caf" + E + "   \r\n\x1A", "caf" + T + " \r\n\r\n\x1A", ""},
      {"8Dh is a character here", "\x8D\r\n\x1A"s, "\x1B\x8D\x1C \r\n\r\n\x1A"s, ""},
      {"a null dropped", "a\0"s + E + "\r\n\x1A", "a" + T + " \r\n\r\n\x1A", ""},
      {"a triple that would not fit starts the next piece",
       std::string(254, 'a') + E + "bc\r\n\x1A",
       std::string(254, 'a') + " " + T + "bc \r\n\x1A", "*H"},
      {"a triple that ends the piece", std::string(252, 'a') + E + "bc\r\n\x1A",
       std::string(252, 'a') + T + " bc \r\n\x1A", "*H"},
      {"one byte short of room", std::string(253, 'a') + E + "\r\n\x1A",
       std::string(253, 'a') + " " + T + " \r\n\x1A", "*H"},
      {"85 triples fill a piece exactly; an empty tail follows", times(85, E) + "\r\n\x1A",
       times(85, T) + " \r\n\x1A", "*H"},
      {"100 triples: 85, then 15", times(100, E) + "\r\n\x1A",
       times(85, T) + " " + times(15, T) + " \r\n\x1A", "*H"},
      {"across the input's own pieces",
       std::string(200, 'a') + times(30, E) + std::string(100, 'a') + "\r\n\x1A",
       std::string(200, 'a') + times(18, T) + " " + times(12, T) + std::string(100, 'a') +
           " \r\n\x1A",
       "*H"},
      {"the input ends inside a long line, after full pieces", times(255, E) + "\x1A",
       times(3, times(85, T) + " ") + "\x1A", "***"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    for (const std::size_t block : {std::size_t{128}, std::size_t{384}, DefaultBlockSize}) {
      const Softened r = soften(k.input, true, false, block);
      EXPECT_EQ(r.file, as_closed_file(k.written)) << "in blocks of " << block;
      EXPECT_EQ(r.marks, k.marks);
    }
  }
}

// Lines of every length round the piece size, blank, indented and period
// lines, nulls, lone CRs and LFs.
std::string random_text(std::mt19937& rng, bool high, unsigned high_in_400 = 60) {
  std::string s;
  while (s.size() < 20'000) {
    const unsigned kind = rng() % 12;
    std::string line;
    if (kind == 0) line = "";
    else if (kind == 1) line = "  indented";
    else if (kind == 2) line = ".pa";
    else if (kind == 3) line = "\tx";
    const std::size_t length = kind < 4 ? 0 : rng() % 3 == 0 ? 240 + rng() % 40 : rng() % 600;
    while (line.size() < length) {
      const unsigned c = rng() % 40;
      if (high && rng() % 400 < high_in_400) line += static_cast<char>(0x80 + rng() % 0x80);
      else if (c < 10) line += ' ';
      else if (c == 10) line += '\0';
      else line += static_cast<char>('a' + c % 26);
    }
    const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n"};
    s += line + ends[rng() % std::size(ends)];
  }
  if (rng() % 2 == 0) s += '\x1A';
  return s;
}

TEST(SoftenExtended, TextWithoutHighBytesIsWrittenAsTheClassicRulesWriteIt) {
  std::mt19937 rng(1984);
  for (int round = 0; round < 20; ++round) {
    const std::string text = random_text(rng, false);
    for (const bool lf : {false, true}) {
      for (const std::size_t block : {std::size_t{128}, std::size_t{384}, DefaultBlockSize}) {
        SCOPED_TRACE("round " + std::to_string(round) + (lf ? ", --lf" : "") + ", block " +
                     std::to_string(block));
        const Softened classic = soften(text, false, lf, block);
        const Softened extended = soften(text, true, lf, block);
        ASSERT_TRUE(extended.file == classic.file);
        ASSERT_EQ(extended.marks, classic.marks);
      }
    }
  }
}

// The pieces cut by the bytes written, found a run at a time, against the
// rule followed a byte at a time: few such characters, many, and lines
// made of them; every line length round the piece size, in blocks that
// cut lines anywhere.
TEST(SoftenExtended, TheSameAsTheRuleByteByByte) {
  std::mt19937 rng(850);
  constexpr unsigned Densities[] = {2, 20, 60, 200, 400};
  for (int round = 0; round < 24; ++round) {
    const unsigned density = Densities[round % std::size(Densities)];
    const std::string text = random_text(rng, true, density);
    for (const bool lf : {false, true}) {
      const test::ByTheRules want =
          test::soften_by_the_rules(text, {.lf_ends_line = lf, .extended_characters = true});
      for (const std::size_t block : {std::size_t{128}, std::size_t{384}, DefaultBlockSize}) {
        SCOPED_TRACE("round " + std::to_string(round) + (lf ? ", --lf" : "") + ", block " +
                     std::to_string(block));
        const Softened r = soften(text, true, lf, block);
        ASSERT_TRUE(r.file == as_closed_file(want.written));
        ASSERT_EQ(r.marks, want.marks);
      }
    }
  }
}

// The code page 437 text as UTF-8 decoded by to-wordstar --lf --utf8:
// each byte from 80h as 1Bh, itself, 1Ch, and the end that tells where the
// bare bytes end.
std::string as_triples(std::string_view bare) {
  std::string utf8;
  for (const char c : bare) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x80) utf8 += cp437_utf8(b);
    else utf8 += c;
  }
  const auto* const bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  Utf8ToCp437 plain, triples(true);
  std::string back, s;
  EXPECT_TRUE(plain.feed({bytes, utf8.size()}, back) && plain.finish());
  EXPECT_TRUE(back == bare) << "the text is not code page 437 as the decoder makes it";
  s.resize(triples.room(utf8.size()));
  auto* const out = reinterpret_cast<std::uint8_t*>(s.data());
  std::size_t n = triples.convert({bytes, utf8.size()}, out);
  EXPECT_TRUE(triples.finish());
  n += triples.end_of_text(out + n);
  s.resize(n);
  return s;
}

// Text with its characters written as triples already, softened with
// marks and without.
Softened soften_triples(std::string_view bare, bool lf, std::size_t block) {
  const SoftenOptions options{.lf_ends_line = lf, .extended_characters = true, .triples_written = true};
  const std::string input = as_triples(bare);
  Softened r;
  test::CapturingSink marks;
  r.file = soften_into(input, options, block, marks);
  r.marks = marks.marks;
  NullSink nowhere;
  EXPECT_EQ(soften_into(input, options, block, nowhere), r.file) << "without marks";
  return r;
}

constexpr std::size_t TripleBlocks[] = {128, 255, 256, 257, 384, 1000, DefaultBlockSize};

// Where a piece ends: a triple before, across or after its last bytes, the
// text's own 1Bh (no lead-in) before one, nulls that the piece drops, the
// line's end and the input's, an LF and a CR that the bare bytes' pieces
// keep together or part; in blocks that end at the piece's end, just
// before and after it.
TEST(SoftenExtended, TriplesWrittenAlreadyAreCutAsTheBareBytes) {
  const std::string Esc = "\x1B";
  const std::string Tails[] = {E,  Esc + E, E + E,     "\0"s + E, Esc,      Esc + "a",
                               E + Esc, "\0"s + Esc + E, Esc + Esc + E, times(90, E)};
  const std::string Ends[] = {"\n", "", "b\r\n", "\r", " \n" + E + "\n", "\n\r", "\n\rb\n\r\n"};
  for (const std::size_t before : {std::size_t{0}, std::size_t{248}, std::size_t{251}, std::size_t{252},
                                   std::size_t{253}, std::size_t{254}, std::size_t{255}, std::size_t{256},
                                   std::size_t{508}, std::size_t{509}, std::size_t{510}})
    for (const std::string& tail : Tails)
      for (const std::string& end : Ends) {
        const std::string text = "x\n" + std::string(before, 'a') + tail + end;
        for (const std::size_t block : TripleBlocks)
          for (const bool lf : {false, true}) {
          SCOPED_TRACE(testing::Message() << before << " bytes, then " << tail.size() << ", end " << end.size()
                                          << ", block " << block << (lf ? ", --lf" : ""));
          const Softened want = soften(text, true, lf, block);
          const Softened got = soften_triples(text, lf, block);
          ASSERT_TRUE(got.file == want.file);
          ASSERT_EQ(got.marks, want.marks);
          }
      }
}

// The same against the rule followed a byte at a time, on random text with
// escapes of its own among the characters, and LFs and CRs inside lines.
TEST(SoftenExtended, TriplesWrittenAlreadyAsTheRuleByteByByte) {
  std::mt19937 rng(1252);
  constexpr unsigned Densities[] = {2, 20, 60, 200, 400};
  for (int round = 0; round < 24; ++round) {
    std::string text = random_text(rng, true, Densities[round % std::size(Densities)]);
    for (char& c : text) {
      if (c == 'q') c = '\x1B';
      if (c == 'r') c = '\n';
      if (c == 's') c = '\r';
    }
    for (const bool lf : {false, true}) {
      const test::ByTheRules want =
          test::soften_by_the_rules(text, {.lf_ends_line = lf, .extended_characters = true});
      for (const std::size_t block : TripleBlocks) {
        SCOPED_TRACE("round " + std::to_string(round) + ", block " + std::to_string(block) + (lf ? ", --lf" : ""));
        const Softened r = soften_triples(text, lf, block);
        ASSERT_TRUE(r.file == as_closed_file(want.written));
        ASSERT_EQ(r.marks, want.marks);
      }
    }
  }
}

// Every byte from 80h in the output is a triple's character or a soft
// return's 8Dh, and the bytes of the input but line ends, spaces and nulls
// come through in order.
TEST(SoftenExtended, EveryHighByteIsWrittenInATriple) {
  std::mt19937 rng(437);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::string text = random_text(rng, true);
    const std::string file = soften(text, true, rng() % 2 == 0).file;
    std::string kept_in, kept_out;
    for (const char c : text.substr(0, text.find('\x1A'))) {
      if (c != '\r' && c != '\n' && c != ' ' && c != '\0') kept_in += c;
    }
    for (std::size_t i = 0; i < file.size() && file[i] != '\x1A'; ++i) {
      const auto b = static_cast<unsigned char>(file[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 2, file.size());
        ASSERT_GE(static_cast<unsigned char>(file[i + 1]), 0x80) << "at " << i;
        ASSERT_EQ(file[i + 2], '\x1C') << "at " << i;
        kept_out += file[i + 1];
        i += 2;
      } else if (b == 0x8D) {
        ASSERT_EQ(file[i + 1], '\n') << "at " << i;
        ++i;
      } else {
        ASSERT_LT(b, 0x80) << "at " << i;
        if (b != '\r' && b != '\n' && b != ' ') kept_out += file[i];
      }
    }
    EXPECT_TRUE(kept_out == kept_in);
  }
}

}  // namespace
}  // namespace kestra
