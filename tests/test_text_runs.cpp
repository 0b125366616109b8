// The decoder's runs of document text, each way it has (16 bytes at a time,
// 32 where the processor allows, and the way a decoder is given), against a
// literal model that takes one byte at a time: the same length, the same
// bytes, the same counts, for every way a soft space is read and wherever
// the run stops.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "from_wordstar/decoded_sink.h"
#include "from_wordstar/decoder.h"
#include "from_wordstar/text_runs.h"

namespace kestra {
namespace {

using decoding::RunTaken;
using decoding::SoftSpaces;

struct Taken {
  std::size_t size = 0;
  bool soft_spaces = false;
  std::string text;
  std::uint64_t word_ends = 0;
  std::uint64_t soft = 0;
};

template <SoftSpaces Soft>
Taken model(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t limit) {
  Taken t;
  for (std::size_t i = from; i < from + limit; ++i) {
    const std::uint8_t b = bytes[i];
    const std::uint8_t c = b & 0x7F;
    if (c < 0x20 || c == 0x7F) break;
    if (b == 0xA0) {
      if (Soft == SoftSpaces::stop) break;
      ++t.soft;
      t.text += Soft == SoftSpaces::mark ? SoftSpaceMark : ' ';
    } else {
      t.word_ends += b >> 7;
      t.text += static_cast<char>(c);
    }
  }
  t.size = t.text.size();
  t.soft_spaces = t.soft != 0;
  return t;
}

using RunFunction = RunTaken (*)(const std::uint8_t*, std::size_t, char*, DecodeStats&);

Taken taken_by(RunFunction run, const std::vector<std::uint8_t>& bytes, std::size_t from,
               std::size_t limit) {
  // Room for what a wide store may put past the run.
  std::string to(limit + 64, '\0');
  DecodeStats stats;
  const RunTaken r = run(bytes.data() + from, limit, to.data(), stats);
  Taken t;
  t.size = r.size;
  t.soft_spaces = r.soft_spaces;
  t.text = to.substr(0, r.size);
  t.word_ends = stats.word_ends;
  t.soft = stats.soft_spaces;
  return t;
}

// Mostly text, with bit 7 here and there, soft spaces, and now and then a
// byte that ends a run: a code, 7Fh or FFh.
std::vector<std::uint8_t> document_bytes(std::mt19937& random, std::size_t n, int stop_odds) {
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) {
    const unsigned pick = random() % 1000;
    if (pick < static_cast<unsigned>(stop_odds)) {
      static constexpr std::uint8_t Stops[] = {0x0D, 0x8D, 0x0A, 0x02, 0x1B, 0x7F, 0xFF, 0x9F, 0x00};
      b = Stops[random() % std::size(Stops)];
    } else if (pick < 100) {
      b = 0xA0;
    } else {
      b = static_cast<std::uint8_t>(0x20 + random() % 0x5F);
      if (random() % 6 == 0) b |= 0x80;
    }
  }
  return bytes;
}

template <SoftSpaces Soft>
void every_way_agrees() {
  std::vector<RunFunction> ways = {&decoding::document_text_run<Soft>};
#if defined(KESTRA_TEXT_RUNS_AVX2)
  if (decoding::wide_text_runs()) ways.push_back(&decoding::document_text_run_avx2<Soft>);
#endif
  // And the ways a decoder is given for this kind of soft space.
  ways.push_back(decoding::text_run_taker(false, Soft));
  ways.push_back(decoding::text_run_taker(decoding::wide_text_runs(), Soft));
  std::mt19937 random(20);
  for (const int stop_odds : {0, 2, 20, 150}) {
    const std::vector<std::uint8_t> bytes = document_bytes(random, 9000, stop_odds);
    for (int round = 0; round < 400; ++round) {
      const std::size_t from = random() % 4000;
      const std::size_t limit = random() % 2 == 0 ? random() % 80 : random() % decoding::RunChunk;
      const Taken want = model<Soft>(bytes, from, limit);
      for (const RunFunction run : ways) {
        const Taken got = taken_by(run, bytes, from, limit);
        ASSERT_EQ(got.size, want.size) << "from " << from << " limit " << limit;
        ASSERT_EQ(got.text, want.text) << "from " << from << " limit " << limit;
        ASSERT_EQ(got.soft_spaces, want.soft_spaces) << "from " << from << " limit " << limit;
        ASSERT_EQ(got.word_ends, want.word_ends) << "from " << from << " limit " << limit;
        ASSERT_EQ(got.soft, want.soft) << "from " << from << " limit " << limit;
      }
    }
  }
}

TEST(TextRuns, SoftSpacesStopTheRun) { every_way_agrees<SoftSpaces::stop>(); }
TEST(TextRuns, SoftSpacesAreSpaces) { every_way_agrees<SoftSpaces::space>(); }
TEST(TextRuns, SoftSpacesAreMarked) { every_way_agrees<SoftSpaces::mark>(); }

}  // namespace
}  // namespace kestra
