// The command line's conversion of plain text to WordStar, whose marks go
// nowhere and which works a block at a time, over large files: it writes
// the file that the conversion with marks writes, with every size of
// block, and fails as it does, with the same file left, on an input that
// fails part way and on a disk that fills.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>

#include "platform/failure.h"
#include "platform/mark_sink.h"
#include "platform/streams.h"
#include "support/memory_files.h"
#include "support/neuter_harness.h"
#include "to_wordstar/soften.h"

namespace kestra {
namespace {

// Text of about n bytes with every kind of line and line end: paragraphs,
// blank, indented and dot lines, lines of 255 bytes and longer, lone CRs
// and LFs, 0x00 bytes, bytes from 80h.
std::string text_of(std::size_t n, unsigned seed) {
  static const std::string Alphabet = "abcdefghijklmnopqrstuvwxyz    .\t\x8D\xFF\xE9\x82";
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    const unsigned kind = rng() % 20;
    const std::size_t length = kind == 0 ? 250 + rng() % 300 : kind == 1 ? 0 : rng() % 80;
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned pick = rng() % 300;
      s.push_back(pick == 0 ? '\n' : pick == 1 ? '\0' : pick == 2 ? '\r' : Alphabet[pick % Alphabet.size()]);
    }
    s += kind == 2 ? "\r" : kind == 3 ? "\n" : kind == 4 ? std::string("\r\0\n", 3) : "\r\n";
  }
  return s;
}

struct Outcome {
  std::string file;
  int failure = 0;
};

Outcome soften(const std::string& input, const SoftenOptions& options, MarkSink& marks,
               std::size_t block, std::optional<std::size_t> input_fails_at,
               std::optional<std::uint64_t> capacity) {
  Outcome r;
  try {
    InputStream in(std::make_unique<test::MemoryInput>(input, input_fails_at), block);
    OutputStream out(std::make_unique<test::MemoryOutput>(r.file, capacity), block);
    soften_file(in, out, options, marks);
    out.close();
  } catch (const Failure& f) {
    r.failure = f.code();
  }
  return r;
}

TEST(SoftenBlocks, LargeFilesAsWithMarks) {
  const std::string input = text_of(3'000'000, 1984);
  const struct {
    const char* what;
    std::size_t block;
    std::optional<std::size_t> input_fails_at;
    std::optional<std::uint64_t> capacity;
  } cases[] = {
      {"whole", DefaultBlockSize, {}, {}},
      {"small blocks", 384, {}, {}},
      {"blocks of the command line", 64 * 1024, {}, {}},
      {"the input fails part way", 64 * 1024, 2'000'003, {}},
      {"the input fails in the first block", 64 * 1024, 1000, {}},
      {"the disk fills", 64 * 1024, {}, 1'500'000},
      {"the disk fills, small blocks", 1024, {}, 2'500'000},
  };
  for (const auto& k : cases) {
    for (const bool lf : {false, true}) {
      for (const bool extended : {false, true}) {
        SCOPED_TRACE(std::string(k.what) + (lf ? ", LF ends a line" : "") +
                     (extended ? ", extended characters" : ""));
        const SoftenOptions options{.lf_ends_line = lf, .extended_characters = extended};
        test::CapturingSink marks;
        const Outcome want = soften(input, options, marks, k.block, k.input_fails_at, k.capacity);
        NullSink nowhere;
        const Outcome got = soften(input, options, nowhere, k.block, k.input_fails_at, k.capacity);
        EXPECT_EQ(got.failure, want.failure);
        EXPECT_TRUE(got.file == want.file) << got.file.size() << " bytes against " << want.file.size();
        if (k.input_fails_at || k.capacity) {
          EXPECT_NE(want.failure, 0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestra
