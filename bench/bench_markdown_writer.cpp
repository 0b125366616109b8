// Speed of the Markdown writer on a decoded document held in memory: the
// calls the reader will make, replayed into a sink that only counts, or
// into an output stream, as the program writes, over a file that keeps
// nothing.
// Throughput is per byte of the document as WordStar stores it (each
// letter, space, toggle and line end one byte).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/memory_files.h"
#include "from_wordstar/markdown_writer.h"
#include "platform/streams.h"

namespace kestra {
namespace {

class CountingSink final : public MarkdownSink {
 public:
  void write(std::string_view bytes) override { written += bytes.size(); }
  std::uint64_t written = 0;
};

struct Call {
  enum Kind : std::uint8_t { text, on, off, line_end } kind;
  MarkdownWriter::Toggle toggle = MarkdownWriter::Toggle::bold;
  std::string_view utf8;
};

constexpr std::size_t DocumentSize = 64u << 20;

struct Document {
  std::string text;  // every text call's bytes, one after another
  std::vector<Call> calls;
  std::size_t stored = 0;  // bytes as WordStar keeps them
};

// Paragraphs of 2 to 12 lines of about 65 columns, joined into one line
// each as the reader does once soft returns go; bold, underlined or
// italic words (`styled` in a thousand: 30 as in the benchmark corpus of
// bench/make_corpus.py), words with `*`, `_` or `&` in them, an accented
// letter. `by_word`: a call for each word and for each space, as a reader
// that stops at every character class would make them; else one call for
// each run of text between toggles.
Document make_document(int styled_in_1000, bool by_word) {
  static const char* const words[] = {
      "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "was", "with", "be",
      "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but",
      "have", "an", "had", "they", "you", "measurement", "interface", "analyser",
      "instrument", "project", "engineering", "report", "voltage", "bus", "controller",
      "logic", "computer", "system", "results", "program", "design", "signal", "caf\xC3\xA9",
      "R&D", "a*b", "file_name", "(see", "note)."};
  std::mt19937 rng(1984);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
  std::uniform_int_distribution<int> chance(0, 999);
  std::uniform_int_distribution<int> lines_per_paragraph(2, 12);
  Document doc;
  doc.text.reserve(DocumentSize + 4096);
  // Offsets first: the text grows while calls are made.
  struct Piece {
    Call call;
    std::size_t from, size;
  };
  std::vector<Piece> pieces;
  const auto add_text = [&](std::string_view s) {
    if (!by_word && !pieces.empty() && pieces.back().call.kind == Call::text &&
        pieces.back().from + pieces.back().size == doc.text.size()) {
      pieces.back().size += s.size();
    } else {
      pieces.push_back({{Call::text, MarkdownWriter::Toggle::bold, {}}, doc.text.size(), s.size()});
    }
    doc.text += s;
    doc.stored += s.size();
  };
  const auto add = [&](Call::Kind kind, MarkdownWriter::Toggle t = MarkdownWriter::Toggle::bold) {
    pieces.push_back({{kind, t, {}}, 0, 0});
    ++doc.stored;
  };
  while (doc.text.size() < DocumentSize) {
    const int lines = lines_per_paragraph(rng);
    for (int column = 0, line = 0; line < lines;) {
      const std::string_view word = words[pick(rng)];
      const int style = chance(rng);
      const auto toggle = style % 3 == 0   ? MarkdownWriter::Toggle::bold
                          : style % 3 == 1 ? MarkdownWriter::Toggle::underline
                                           : MarkdownWriter::Toggle::italics;
      const bool styled = style < styled_in_1000;
      if (styled) add(Call::on, toggle);
      add_text(word);
      if (styled) add(Call::off, toggle);
      column += static_cast<int>(word.size()) + 1;
      if (column > 65) {
        column = 0;
        if (++line == lines) break;
      }
      add_text(" ");
    }
    add(Call::line_end);
    add(Call::line_end);
  }
  doc.calls.reserve(pieces.size());
  for (const Piece& p : pieces) {
    Call c = p.call;
    if (c.kind == Call::text) c.utf8 = std::string_view(doc.text).substr(p.from, p.size);
    doc.calls.push_back(c);
  }
  return doc;
}

void play(const Document& doc, MarkdownWriter& writer) {
  for (const Call& c : doc.calls) {
    switch (c.kind) {
      case Call::text: writer.text(c.utf8); break;
      case Call::on: writer.style(c.toggle, true); break;
      case Call::off: writer.style(c.toggle, false); break;
      case Call::line_end: writer.line_end(); break;
    }
  }
  writer.finish();
}

enum class Into { sink, stream };

void run(benchmark::State& bench, const Document& doc, Into into = Into::sink) {
  std::uint64_t written = 0;
  for (auto _ : bench) {
    if (into == Into::sink) {
      CountingSink sink;
      MarkdownWriter writer(sink);
      play(doc, writer);
      written = sink.written;
    } else {
      written = 0;
      OutputStream out(std::make_unique<bench::CountingOutput>(written), DefaultBlockSize,
                       OutputForm::text);
      MarkdownWriter writer(out);
      play(doc, writer);
      out.close();
    }
    benchmark::DoNotOptimize(written);
  }
  const double bytes = static_cast<double>(doc.stored);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * doc.stored));
  bench.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  bench.counters["out/in"] = static_cast<double>(written) / bytes;
  bench.counters["bytes/call"] = bytes / static_cast<double>(doc.calls.size());
}

void BM_MarkdownByRun(benchmark::State& s) {
  static const Document doc = make_document(30, false);
  run(s, doc);
}

// A word in three marked: every emission the writer can have, all the time.
void BM_MarkdownDenseMarks(benchmark::State& s) {
  static const Document doc = make_document(300, false);
  run(s, doc);
}

void BM_MarkdownByWord(benchmark::State& s) {
  static const Document doc = make_document(30, true);
  run(s, doc);
}

// As the program writes: straight into the output stream's blocks.
void BM_MarkdownByRunIntoStream(benchmark::State& s) {
  static const Document doc = make_document(30, false);
  run(s, doc, Into::stream);
}

// On a shared machine the fastest of several runs says most about the code:
// run with --benchmark_repetitions=10 and read the MB/s of the "max" row.
void best(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
  b->ComputeStatistics("max", [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  });
}

BENCHMARK(BM_MarkdownByRun)->Apply(best);
BENCHMARK(BM_MarkdownDenseMarks)->Apply(best);
BENCHMARK(BM_MarkdownByWord)->Apply(best);
BENCHMARK(BM_MarkdownByRunIntoStream)->Apply(best);

}  // namespace
}  // namespace kestra

BENCHMARK_MAIN();
