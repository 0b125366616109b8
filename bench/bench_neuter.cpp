// Speed of the WordStar-to-plain pass through the channels, on files held
// in memory so that the disk does not count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/documents.h"
#include "bench/memory_files.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/neuter_steps.h"
#include "platform/channels.h"
#include "platform/host_fs.h"
#include "platform/mark_sink.h"

namespace kestra {
namespace {

using bench::document;
using bench::sample_document;

using bench::CountingSink;

// `marked`: the marks counted, as the interactive program shows them; else
// thrown away, as the command line runs the pass.
void run(benchmark::State& bench, const std::string& doc, const char* answers, bool marked = true) {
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
    NullSink thrown_away;
    NeuterState state;
    reset_for_file(state);
    neuter_file(in, out, options, state, marked ? static_cast<MarkSink&>(sink) : thrown_away);
    out.close();
    benchmark::DoNotOptimize(sink.marks);
  }
  const double bytes = static_cast<double>(doc.size());
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * doc.size()));
  bench.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  bench.counters["out/in"] = static_cast<double>(written) / bytes;
}

void BM_NeuterDefault(benchmark::State& s) { run(s, document(), "HRS"); }
void BM_NeuterStripAll(benchmark::State& s) { run(s, document(), "SSI"); }
void BM_NeuterDefaultUnmarked(benchmark::State& s) { run(s, document(), "HRS", false); }
void BM_NeuterStripAllUnmarked(benchmark::State& s) { run(s, document(), "SSI", false); }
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
BENCHMARK(BM_NeuterDefaultUnmarked)->Apply(best);
BENCHMARK(BM_NeuterStripAllUnmarked)->Apply(best);
BENCHMARK(BM_NeuterSampleDefault)->Apply(best);
BENCHMARK(BM_NeuterSampleStripAll)->Apply(best);

}  // namespace
}  // namespace kestra

BENCHMARK_MAIN();
