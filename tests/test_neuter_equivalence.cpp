// The pass with its fast paths against the conversion by its rules, one
// byte a turn, on the real sample and on random inputs, under every set of
// options.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "from_wordstar/neuter.h"
#include "support/neuter_harness.h"
#include "support/reference_models.h"
#include "support/temp_dir.h"

namespace kestra {
namespace {

// The pass under every set of options against the conversion by its rules,
// one byte a turn over the record model; also with blocks of three
// records, so that runs of text meet a block end at every turn, as the
// next file of a cycle, and with the marks thrown away.
void expect_same(const test::TempDir& dir, const std::string& input, const char* what) {
  for (std::string_view answers : test::AllAnswers) {
    SCOPED_TRACE(std::string(what) + " under " + std::string(answers));
    const NeuterOptions options = test::options_from(answers);
    const test::ByTheRules want = test::neuter_by_the_rules(input, options);
    const std::string want_file = test::as_closed_file(want.written);
    NeuterState state;
    const test::Converted fast = test::convert(dir, input, options, state);
    EXPECT_EQ(state.long_line_warned, want.long_line_warned);
    const test::Converted small_blocks =
        test::convert(dir, input, options, state, nullptr, 3 * RecordSize);
    EXPECT_EQ(state.long_line_warned, want.long_line_warned);
    ASSERT_TRUE(small_blocks.file == want_file);
    ASSERT_EQ(small_blocks.marks, want.marks);
    ASSERT_EQ(fast.file.size(), want_file.size());
    ASSERT_TRUE(fast.file == want_file);  // too long to print
    ASSERT_EQ(fast.marks, want.marks);
    // With the marks thrown away, as the command line runs it.
    ASSERT_TRUE(test::convert_without_marks(dir, input, options) == want_file);
    ASSERT_TRUE(test::convert_without_marks(dir, input, options, 3 * RecordSize) == want_file);
  }
}

std::string read_sample() {
  std::ifstream in(KESTRA_SOURCE_DIR "/tests/data/PROJECT.WS", std::ios::binary);
  EXPECT_TRUE(in) << "tests/data/PROJECT.WS is missing";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NeuterEquivalence, RealSample) {
  test::TempDir dir;
  const std::string sample = read_sample();
  ASSERT_GT(sample.size(), 50000u);
  expect_same(dir, sample, "PROJECT.WS");
  // Starting at every offset of the first records moves every byte across
  // the record and block boundaries.
  for (std::size_t skip = 1; skip < 140; skip += 7)
    expect_same(dir, sample.substr(skip), "PROJECT.WS from an offset");
}

// Any byte but the end marker, which would cut the input short.
std::string byte_soup(std::mt19937& rng, std::size_t length) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string soup;
  while (soup.size() < length) {
    const int b = byte(rng);
    if (b != 0x1A) soup.push_back(static_cast<char>(b));
  }
  return soup;
}

// Pieces that WordStar files are made of, and the odd things around them.
std::string document_soup(std::mt19937& rng, std::size_t length) {
  static const std::vector<std::string> pieces = {
      "word", "Text ", "an", " ", "  ", "wor\xE4", "\xAE", "\xD0",
      "\x8D\n", "\x8D\x8A", "\x8D", "\r\n", "\r", "\n", "\x8A", "\x8A\r",
      ".pa", ".PA 2", ".he Title", ".", "..", ".p", ".zz", "\xAE\xD0\xC1",
      "\t", "\x89", "\x02", "\x13", "\x0C", "\x8C", "\x1F", "\x9F", "\x1E",
      "\x0F", "\x8F", std::string(1, '\0'), "\x80", "\x9A", "\x7F", "\xFF",
      "\x01", "\x1B", "\x1D", "\x0B",
  };
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> chance(0, 99);
  std::uniform_int_distribution<std::size_t> run(1, 600);
  std::string doc;
  while (doc.size() < length) {
    const int c = chance(rng);
    if (c == 0) {
      doc.append(run(rng), 'x');  // long lines reach the guard
    } else if (c == 1) {
      doc += byte_soup(rng, 8);
    } else {
      doc += pieces[pick(rng)];
    }
  }
  return doc;
}

TEST(NeuterEquivalence, RandomInputs) {
  test::TempDir dir;
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> small(0, 40);
  for (int i = 0; i < 60; ++i) expect_same(dir, byte_soup(rng, small(rng)), "small byte soup");
  for (int i = 0; i < 60; ++i)
    expect_same(dir, document_soup(rng, small(rng) * 10), "small document");
  for (std::size_t length : {1000u, 4096u, 70000u, 300000u}) {
    expect_same(dir, byte_soup(rng, length), "byte soup");
    expect_same(dir, document_soup(rng, length), "document");
  }
  // The end marker somewhere in the middle.
  std::string cut = document_soup(rng, 5000);
  cut[2500] = '\x1A';
  expect_same(dir, cut, "document with an end marker");
}

}  // namespace
}  // namespace kestra
