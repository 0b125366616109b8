// Speed of to-wordstar --utf8's decoding alone: UTF-8 text turned into code
// page 437 with its characters from 80h as triples, a block at a time as the
// reading ahead decodes it, in memory so that the disk does not count. The
// generated text has a character beyond ASCII about every 30 bytes (é and ö
// in words, box drawing between columns), twice as often as
// bench/make_corpus.py's utf8 corpus; with KESTRA_BENCH_CORPUS naming a
// file, the *Corpus row decodes that file's bytes:
//
//   build-release/bench/bench_utf8_decoding --benchmark_repetitions=10
//   KESTRA_BENCH_CORPUS=/tmp/kestra-bench/corpus-utf8-256M.txt build-release/bench/bench_utf8_decoding
//
// On a shared machine read the MB/s of the "max" rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "batch/utf8.h"

namespace kestra {
namespace {

constexpr std::size_t TextSize = 64u << 20;
// What the reading ahead decodes at a time.
constexpr std::size_t BlockSize = 128 * 1024;

const std::string& generated_text() {
  static const std::string text = [] {
    static const char* const Words[] = {"the", "r\u00e9cord", "of", "a", "file", "WordStar",
                                        "paragraph", "and", "line", "converter", "to",
                                        "soft", "return", "disk", "is", "plain", "text", "b\u00f6\u00f6k",
                                        "letter", "from", "which", "would", "there", "been"};
    std::mt19937 rng(1984);
    std::string s;
    s.reserve(TextSize + 4096);
    while (s.size() < TextSize) {
      std::string line;
      const std::size_t length = 60 + rng() % 16;
      while (line.size() < length) {
        if (!line.empty()) line += rng() % 16 == 0 ? " \u2502 " : " ";
        line += Words[rng() % std::size(Words)];
      }
      s += line + "\n";
      if (rng() % 8 == 0) s += "\n";
    }
    return s;
  }();
  return text;
}

void decode(benchmark::State& state, const std::string& text, const Utf8Way& way = utf8_ways().back()) {
  Utf8ToCp437 probe(true);
  const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(probe.room(BlockSize) + 1);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (auto _ : state) {
    Utf8ToCp437 decoder(true, way);
    for (std::size_t at = 0; at < text.size(); at += BlockSize) {
      const std::size_t n = std::min(BlockSize, text.size() - at);
      benchmark::DoNotOptimize(decoder.convert({bytes + at, n}, out.get()));
      benchmark::ClobberMemory();
    }
    if (!decoder.finish()) state.SkipWithError("the text is not good UTF-8");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_utf8_decode_triples(benchmark::State& state) { decode(state, generated_text()); }
BENCHMARK(BM_utf8_decode_triples)->Unit(benchmark::kMillisecond);

// Each way of finding the runs of ASCII that the processor can run: 0 byte
// by byte, then SSE2, AVX2 as the build has them.
void BM_utf8_decode_triples_way(benchmark::State& state) {
  const auto ways = utf8_ways();
  const auto k = static_cast<std::size_t>(state.range(0));
  if (k >= ways.size()) {
    state.SkipWithError("no such way here");
    for (auto _ : state) {
    }
    return;
  }
  state.SetLabel(ways[k].name);
  decode(state, generated_text(), ways[k]);
}
BENCHMARK(BM_utf8_decode_triples_way)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_utf8_decode_triples_Corpus(benchmark::State& state) {
  const char* path = std::getenv("KESTRA_BENCH_CORPUS");
  if (path == nullptr) {
    state.SkipWithError("KESTRA_BENCH_CORPUS names no file");
    for (auto _ : state) {
    }
    return;
  }
  static const std::string text = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  decode(state, text);
}
BENCHMARK(BM_utf8_decode_triples_Corpus)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestra

BENCHMARK_MAIN();
