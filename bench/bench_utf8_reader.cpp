// Speed of the reader for today's text (from-wordstar --utf8) beside the
// classic conversion, on the same bytes, held in memory so that the disk
// does not count. The document is the one bench_neuter converts (same
// generator, same seed), and PROJECT.WS repeated.
//
//   build/bench/bench_utf8_reader --benchmark_repetitions=10
//
// On a shared machine read the MB/s of the "max" rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/memory_files.h"
#include "from_wordstar/byte_source.h"
#include "from_wordstar/detect.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/utf8_reader.h"
#include "platform/channels.h"
#include "platform/mark_sink.h"

namespace kestra {
namespace {

constexpr std::size_t DocumentSize = 64u << 20;

// As bench_neuter's: paragraphs of lines of about 65 columns, soft returns
// after a last letter with bit 7, hard CR LF at paragraph ends, now and then
// a dot command, bold or underlined words, a tab or a soft hyphen.
// `release5`: the same text as a release 5+ document would hold it: a
// header, no word-end bits, a font sequence and a footnote now and then.
std::string make_document(bool release5) {
  static const char* const words[] = {
      "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was",
      "with", "be", "by", "on", "not", "he", "this", "are", "or", "his",
      "from", "at", "which", "but", "have", "an", "had", "they", "you",
      "measurement", "interface", "analyser", "instrument", "project",
      "engineering", "report", "voltage", "bus", "controller", "logic",
      "computer", "system", "results", "program", "design", "signal"};
  static const std::string Font =
      std::string("\x1D\x10\x00\x02\x0C\x00\x0A\x00\x00\x00\x0C\x00\x0A\x00\x00\x00\x10\x00\x1D", 19);
  static const std::string Footnote =
      std::string("\x1D\x19\x00\x03\x01\x00\x01\x00\x00", 9) + "A note on the text." +
      std::string("\x19\x00\x1D", 3);
  std::mt19937 rng(1984);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
  std::uniform_int_distribution<int> chance(0, 999);
  std::uniform_int_distribution<int> lines_per_paragraph(2, 12);
  std::string doc;
  doc.reserve(DocumentSize + 4096);
  if (release5) {
    doc += std::string("\x1D\x7D\x00\x00\x55", 5) + "HPLASER";
    doc.append(128 - doc.size() - 3, '\0');
    doc += "\x7D";
    doc += '\0';
    doc += "\x1D";
  }
  doc += ".he KESTRA Test Document\r\n.pn 1\r\n";
  while (doc.size() < DocumentSize) {
    const int c = chance(rng);
    if (c < 20) doc += ".pa\r\n";
    else if (c < 30) doc += ".cp 5\r\n";
    if (release5 && c < 100) doc += Font;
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
        if (release5 && style > 995) line += Footnote;
        line += ' ';
      }
      line.pop_back();
      if (l + 1 < lines) {
        if (!release5) line.back() = static_cast<char>(line.back() | 0x80);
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

// Code page 437 text: French, line drawing, CR LF lines.
std::string make_text() {
  const std::string line =
      "Le caf\x82 est tr\x8As bon, \x87" "a va? \x90t\x82 bient\x93t. \xC9\xCD\xCD\xBB Plain words.\r\n";
  std::string doc;
  doc.reserve(DocumentSize + line.size());
  while (doc.size() < DocumentSize) doc += line;
  return doc;
}

const std::string& document() {
  static const std::string doc = make_document(false);
  return doc;
}
const std::string& release5_document() {
  static const std::string doc = make_document(true);
  return doc;
}
const std::string& sample_document() {
  static const std::string doc = make_sample_document();
  return doc;
}
const std::string& text_file() {
  static const std::string doc = make_text();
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

// The reader, detection included, as from-wordstar --utf8 --unix runs it.
void utf8(benchmark::State& bench, const std::string& doc, const char* answers) {
  if (doc.empty()) return bench.SkipWithError("no document");
  Utf8ReadOptions options;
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

void BM_ClassicDefault(benchmark::State& s) { classic(s, document(), "HRS"); }
void BM_Utf8Default(benchmark::State& s) { utf8(s, document(), "HRS"); }
void BM_ClassicStripAll(benchmark::State& s) { classic(s, document(), "SSI"); }
void BM_Utf8StripAll(benchmark::State& s) { utf8(s, document(), "SSI"); }
void BM_ClassicSampleDefault(benchmark::State& s) { classic(s, sample_document(), "HRS"); }
void BM_Utf8SampleDefault(benchmark::State& s) { utf8(s, sample_document(), "HRS"); }
void BM_ClassicSampleStripAll(benchmark::State& s) { classic(s, sample_document(), "SSI"); }
void BM_Utf8SampleStripAll(benchmark::State& s) { utf8(s, sample_document(), "SSI"); }
void BM_Utf8Release5(benchmark::State& s) { utf8(s, release5_document(), "SSS"); }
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

BENCHMARK(BM_ClassicDefault)->Apply(best);
BENCHMARK(BM_Utf8Default)->Apply(best);
BENCHMARK(BM_ClassicStripAll)->Apply(best);
BENCHMARK(BM_Utf8StripAll)->Apply(best);
BENCHMARK(BM_ClassicSampleDefault)->Apply(best);
BENCHMARK(BM_Utf8SampleDefault)->Apply(best);
BENCHMARK(BM_ClassicSampleStripAll)->Apply(best);
BENCHMARK(BM_Utf8SampleStripAll)->Apply(best);
BENCHMARK(BM_Utf8Release5)->Apply(best);
BENCHMARK(BM_ClassicCp437Text)->Apply(best);
BENCHMARK(BM_Utf8Cp437Text)->Apply(best);

}  // namespace
}  // namespace kestra

BENCHMARK_MAIN();
