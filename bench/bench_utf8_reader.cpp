// Speed of the reader for today's text (from-wordstar --utf8, and its
// --modern and --markdown renderers) beside the classic conversion, on the
// same bytes, held in memory so that the disk does not count: the document
// bench_neuter converts (bench/documents.h), and PROJECT.WS repeated.
//
//   build/bench/bench_utf8_reader --benchmark_repetitions=10
//
// On a shared machine read the MB/s of the "max" rows. With
// KESTRA_BENCH_CORPUS naming a file (bench/make_corpus.py makes the one
// bench/throughput.py times), the *Corpus rows convert that file's bytes,
// so that the figures in memory stand beside the ones through the disk:
//
//   KESTRA_BENCH_CORPUS=/tmp/kestra-bench/corpus-mixed-256M.ws build/bench/bench_utf8_reader --benchmark_filter=Corpus
//
// The Decode rows are the decoder alone, in the caller's thread and on a
// thread of its own: the share of --modern and --markdown that the
// renderers' thread no longer waits for. The rows of those two are timed
// by the clock on the wall, as their decoding runs beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/documents.h"
#include "bench/memory_files.h"
#include "from_wordstar/byte_source.h"
#include "from_wordstar/decode_behind.h"
#include "from_wordstar/detect.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/utf8_reader.h"
#include "platform/channels.h"
#include "platform/mark_sink.h"

namespace kestra {
namespace {

using bench::document;
using bench::DocumentSize;
using bench::release5_document;
using bench::sample_document;

// Code page 437 text: French, line drawing, CR LF lines.
std::string make_text() {
  const std::string line =
      "Le caf\x82 est tr\x8As bon, \x87" "a va? \x90t\x82 bient\x93t. \xC9\xCD\xCD\xBB Plain words.\r\n";
  std::string doc;
  doc.reserve(DocumentSize + line.size());
  while (doc.size() < DocumentSize) doc += line;
  return doc;
}

const std::string& text_file() {
  static const std::string doc = make_text();
  return doc;
}

// The file KESTRA_BENCH_CORPUS names, or nothing.
const std::string& corpus() {
  static const std::string doc = [] {
    const char* path = std::getenv("KESTRA_BENCH_CORPUS");
    if (path == nullptr) return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return doc;
}

NeuterOptions options_of(const char* answers) {
  NeuterOptions options;
  options.strip_soft_returns = answers[0] == 'S';
  options.strip_dot_commands = answers[1] == 'S';
  options.identify_codes = answers[2] == 'I';
  return options;
}

void report(benchmark::State& bench, const std::string& doc, std::uint64_t written) {
  const double bytes = static_cast<double>(doc.size());
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * doc.size()));
  bench.counters["MB/s"] =
      benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  bench.counters["out/in"] = static_cast<double>(written) / bytes;
}

// The classic conversion as the command line runs it, records and all.
void classic(benchmark::State& bench, const std::string& doc, const char* answers) {
  if (doc.empty()) return bench.SkipWithError("no document");
  const NeuterOptions options = options_of(answers);
  std::uint64_t written = 0;
  for (auto _ : bench) {
    written = 0;
    InputStream in(std::make_unique<bench::MemoryInput>(doc));
    OutputStream out(std::make_unique<bench::CountingOutput>(written));
    NullSink marks;
    NeuterState state;
    reset_for_file(state);
    neuter_file(in, out, options, state, marks);
    out.close();
  }
  report(bench, doc, written);
}

// The reader, detection included, as from-wordstar --utf8 --unix runs it
// (or --modern, or --markdown).
void utf8(benchmark::State& bench, const std::string& doc, const char* answers,
          TextForm form = TextForm::classic) {
  if (doc.empty()) return bench.SkipWithError("no document");
  Utf8ReadOptions options;
  options.form = form;
  options.classic = options_of(answers);
  options.line_ends = LineEnds::lf;
  std::uint64_t written = 0;
  for (auto _ : bench) {
    written = 0;
    ByteSource source(std::make_unique<bench::MemoryInput>(doc));
    OutputStream out(std::make_unique<bench::CountingOutput>(written), DefaultBlockSize,
                     OutputForm::text);
    const Detection found = detect(source);
    read_as_utf8(source, found.kind, out, options);
    out.close();
  }
  report(bench, doc, written);
}

// The decoder alone, as --modern and --markdown have it read, into a sink
// that only counts: what the renderers' share is measured against.
class CountingSink final : public DecodedSink {
 public:
  void text(std::string_view ascii) override { bytes += ascii.size(); }
  void marked_text(std::string_view ascii) override { bytes += ascii.size(); }
  void wide(std::string_view utf8, std::size_t) override { bytes += utf8.size(); }
  void code(std::uint8_t) override { ++bytes; }
  void cr_lf(std::uint8_t, std::uint8_t) override { bytes += 2; }
  void soft_space() override { ++bytes; }
  void note_begin(NoteKind, unsigned) override {}
  void note_end() override {}
  std::uint64_t bytes = 0;
};

// `behind`: on a thread of its own, as --modern and --markdown decode a
// file of more than one block, its events played to the sink.
void decode_only(benchmark::State& bench, const std::string& doc, bool behind = false) {
  if (doc.empty()) return bench.SkipWithError("no document");
  std::uint64_t written = 0;
  for (auto _ : bench) {
    ByteSource source(std::make_unique<bench::MemoryInput>(doc));
    const Detection found = detect(source);
    CountingSink sink;
    DecodeOptions options;
    options.reading = found.kind;
    options.soft_space_marks = true;
    if (behind) {
      decode_behind(source, options, sink, {});
    } else {
      Decoder decoder(options, sink);
      decoder.run(source);
    }
    written = sink.bytes;
  }
  report(bench, doc, written);
}

void BM_ClassicDefault(benchmark::State& s) { classic(s, document(), "HRS"); }
void BM_Utf8Default(benchmark::State& s) { utf8(s, document(), "HRS"); }
void BM_ClassicStripAll(benchmark::State& s) { classic(s, document(), "SSI"); }
void BM_Utf8StripAll(benchmark::State& s) { utf8(s, document(), "SSI"); }
void BM_ClassicSampleDefault(benchmark::State& s) { classic(s, sample_document(), "HRS"); }
void BM_Utf8SampleDefault(benchmark::State& s) { utf8(s, sample_document(), "HRS"); }
void BM_ClassicSampleStripAll(benchmark::State& s) { classic(s, sample_document(), "SSI"); }
void BM_Utf8SampleStripAll(benchmark::State& s) { utf8(s, sample_document(), "SSI"); }
void BM_Utf8Release5(benchmark::State& s) { utf8(s, release5_document(), "SSS"); }
void BM_ModernDefault(benchmark::State& s) { utf8(s, document(), "SSS", TextForm::modern); }
void BM_MarkdownDefault(benchmark::State& s) { utf8(s, document(), "SSS", TextForm::markdown); }
void BM_ModernSample(benchmark::State& s) { utf8(s, sample_document(), "SSS", TextForm::modern); }
void BM_MarkdownSample(benchmark::State& s) { utf8(s, sample_document(), "SSS", TextForm::markdown); }
void BM_ModernRelease5(benchmark::State& s) { utf8(s, release5_document(), "SSS", TextForm::modern); }
void BM_MarkdownRelease5(benchmark::State& s) { utf8(s, release5_document(), "SSS", TextForm::markdown); }
void BM_ClassicCorpus(benchmark::State& s) { classic(s, corpus(), "HRS"); }
void BM_DecodeCorpus(benchmark::State& s) { decode_only(s, corpus()); }
void BM_DecodeBehindCorpus(benchmark::State& s) { decode_only(s, corpus(), true); }
void BM_ModernCorpus(benchmark::State& s) { utf8(s, corpus(), "SSS", TextForm::modern); }
void BM_MarkdownCorpus(benchmark::State& s) { utf8(s, corpus(), "SSS", TextForm::markdown); }
void BM_ClassicCp437Text(benchmark::State& s) { classic(s, text_file(), "HRS"); }
void BM_Utf8Cp437Text(benchmark::State& s) { utf8(s, text_file(), "HRS"); }

void best(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
  b->ComputeStatistics("min", [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
  });
  b->ComputeStatistics("max", [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  });
}

// Where a second thread decodes, the time that counts is the wall's.
void best_real(benchmark::internal::Benchmark* b) {
  best(b);
  b->UseRealTime();
}

BENCHMARK(BM_ClassicDefault)->Apply(best);
BENCHMARK(BM_Utf8Default)->Apply(best);
BENCHMARK(BM_ClassicStripAll)->Apply(best);
BENCHMARK(BM_Utf8StripAll)->Apply(best);
BENCHMARK(BM_ClassicSampleDefault)->Apply(best);
BENCHMARK(BM_Utf8SampleDefault)->Apply(best);
BENCHMARK(BM_ClassicSampleStripAll)->Apply(best);
BENCHMARK(BM_Utf8SampleStripAll)->Apply(best);
BENCHMARK(BM_Utf8Release5)->Apply(best);
BENCHMARK(BM_ModernDefault)->Apply(best_real);
BENCHMARK(BM_MarkdownDefault)->Apply(best_real);
BENCHMARK(BM_ModernSample)->Apply(best_real);
BENCHMARK(BM_MarkdownSample)->Apply(best_real);
BENCHMARK(BM_ModernRelease5)->Apply(best_real);
BENCHMARK(BM_MarkdownRelease5)->Apply(best_real);
BENCHMARK(BM_ClassicCorpus)->Apply(best);
BENCHMARK(BM_DecodeCorpus)->Apply(best);
BENCHMARK(BM_DecodeBehindCorpus)->Apply(best_real);
BENCHMARK(BM_ModernCorpus)->Apply(best_real);
BENCHMARK(BM_MarkdownCorpus)->Apply(best_real);
BENCHMARK(BM_ClassicCp437Text)->Apply(best);
BENCHMARK(BM_Utf8Cp437Text)->Apply(best);

}  // namespace
}  // namespace kestra

BENCHMARK_MAIN();
