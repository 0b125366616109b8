// Speed of the WordStar-to-plain pass through the channels, on files held
// in memory so that the disk does not count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/memory_files.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/neuter_steps.h"
#include "platform/channels.h"
#include "platform/host_fs.h"
#include "platform/mark_sink.h"

namespace kestra {
namespace {

class CountingSink final : public MarkSink {
 public:
  void print_text(std::string_view text) override { marks += text.size(); }
  void print_line(std::string_view text) override { marks += text.size() + 1; }
  std::uint64_t marks = 0;
};

constexpr std::size_t DocumentSize = 64u << 20;

// A WordStar document as the word processor writes it: paragraphs of lines
// of about 65 columns, each line but the last ended by a soft return whose
// last letter carries bit 7; hard CR LF at paragraph ends and blank lines
// between; now and then a dot command, bold or underlined words, a tab or a
// soft hyphen.
std::string make_document() {
  static const char* const words[] = {
      "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was",
      "with", "be", "by", "on", "not", "he", "this", "are", "or", "his",
      "from", "at", "which", "but", "have", "an", "had", "they", "you",
      "measurement", "interface", "analyser", "instrument", "project",
      "engineering", "report", "voltage", "bus", "controller", "logic",
      "computer", "system", "results", "program", "design", "signal"};
  std::mt19937 rng(1984);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
  std::uniform_int_distribution<int> chance(0, 999);
  std::uniform_int_distribution<int> lines_per_paragraph(2, 12);
  std::string doc;
  doc.reserve(DocumentSize + 4096);
  doc += ".he KESTRA Test Document\r\n.pn 1\r\n";
  while (doc.size() < DocumentSize) {
    const int c = chance(rng);
    if (c < 20) doc += ".pa\r\n";
    else if (c < 30) doc += ".cp 5\r\n";
    const int lines = lines_per_paragraph(rng);
    for (int l = 0; l < lines; ++l) {
      std::string line = l == 0 ? "\t" : "";
      while (line.size() < 62) {
        const std::string word = words[pick(rng)];
        const int style = chance(rng);
        if (style < 15) line += "\x02" + word + "\x02";
        else if (style < 25) line += "\x13" + word + "\x13";
        else if (style < 30 && word.size() > 6)
          line += word.substr(0, 3) + "\x1F" + word.substr(3);
        else line += word;
        line += ' ';
      }
      line.pop_back();
      if (l + 1 < lines) {
        line.back() = static_cast<char>(line.back() | 0x80);
        line += " \x8D\n";
      } else {
        line += "\r\n";
      }
      doc += line;
    }
    doc += "\r\n";
  }
  doc += '\x1A';
  return doc;
}

// The real sample, repeated: bit 7 on nearly every word end.
std::string make_sample_document() {
  // The benchmarks get no source-directory define; find the sample from here.
  const std::string here = __FILE__;
  const std::string root = here.substr(0, here.rfind("/bench/"));
  std::ifstream in(root + "/tests/data/PROJECT.WS", std::ios::binary);
  std::string sample(std::istreambuf_iterator<char>(in), {});
  sample = sample.substr(0, sample.find('\x1A'));
  std::string doc;
  doc.reserve(DocumentSize + sample.size());
  while (!sample.empty() && doc.size() < DocumentSize) doc += sample;
  return doc;
}

void run(benchmark::State& bench, const std::string& doc, const char* answers) {
  NeuterOptions options;
  options.strip_soft_returns = answers[0] == 'S';
  options.strip_dot_commands = answers[1] == 'S';
  options.identify_codes = answers[2] == 'I';
  std::uint64_t written = 0;
  for (auto _ : bench) {
    written = 0;
    InputStream in(std::make_unique<bench::MemoryInput>(doc));
    OutputStream out(std::make_unique<bench::CountingOutput>(written));
    CountingSink sink;
    NeuterState state;
    reset_for_file(state);
    neuter_file(in, out, options, state, sink);
    out.close();
    benchmark::DoNotOptimize(sink.marks);
  }
  const double bytes = static_cast<double>(doc.size());
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * doc.size()));
  bench.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  bench.counters["out/in"] = static_cast<double>(written) / bytes;
}

const std::string& document() {
  static const std::string doc = make_document();
  return doc;
}

const std::string& sample_document() {
  static const std::string doc = make_sample_document();
  return doc;
}

void BM_NeuterDefault(benchmark::State& s) { run(s, document(), "HRS"); }
void BM_NeuterStripAll(benchmark::State& s) { run(s, document(), "SSI"); }
void BM_NeuterSampleDefault(benchmark::State& s) {
  if (sample_document().empty()) return s.SkipWithError("tests/data/PROJECT.WS not found");
  run(s, sample_document(), "HRS");
}
void BM_NeuterSampleStripAll(benchmark::State& s) {
  if (sample_document().empty()) return s.SkipWithError("tests/data/PROJECT.WS not found");
  run(s, sample_document(), "SSI");
}

// On a shared machine the fastest of several runs says most about the code:
// run with --benchmark_repetitions=10 and read the time of the "min" row and
// the MB/s of the "max" row.
void best(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
  });
  b->ComputeStatistics("max", [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  });
}

BENCHMARK(BM_NeuterDefault)->Apply(best);
BENCHMARK(BM_NeuterStripAll)->Apply(best);
BENCHMARK(BM_NeuterSampleDefault)->Apply(best);
BENCHMARK(BM_NeuterSampleStripAll)->Apply(best);

}  // namespace
}  // namespace kestra

BENCHMARK_MAIN();
