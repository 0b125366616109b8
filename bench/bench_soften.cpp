// Plain text to WordStar over a generated 64 MiB document: paragraphs of
// 60-75 byte lines, blank lines, indented, dot and tab lines, long lines;
// as the command line converts it (no marks), as the interactive program
// does (marks), and with extended characters (to-wordstar --utf8).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "bench/memory_files.h"
#include "platform/channels.h"
#include "platform/host_fs.h"
#include "platform/mark_sink.h"
#include "to_wordstar/soften.h"

namespace kestra {
namespace {

constexpr std::size_t DocumentSize = 64u << 20;

std::string words_line(std::mt19937& rng, std::size_t length) {
  static const char* const Words[] = {"the", "record", "of", "a", "file", "WordStar",
                                      "paragraph", "and", "line", "converter", "to",
                                      "soft", "return", "disk", "is", "plain", "text"};
  std::string line;
  while (line.size() < length) {
    if (!line.empty()) line.push_back(' ');
    line += Words[rng() % std::size(Words)];
  }
  line.resize(length);
  if (line.back() == ' ') line.back() = '.';
  return line;
}

const std::string& document() {
  static const std::string text = [] {
    std::mt19937 rng(1984);
    std::string s;
    s.reserve(DocumentSize + 4096);
    while (s.size() < DocumentSize) {
      const unsigned kind = rng() % 100;
      if (kind < 4) {
        s += ".pa\r\n";
      } else if (kind < 8) {
        s.append("    ").append(words_line(rng, 50)).append("\r\n");
      } else if (kind < 10) {
        s.append("\t").append(words_line(rng, 40)).append("\r\n");
      } else if (kind < 12) {
        s += words_line(rng, 300 + rng() % 700) + "\r\n";
      } else {
        const unsigned lines = 3 + rng() % 10;
        for (unsigned i = 0; i < lines; ++i)
          s += words_line(rng, 60 + rng() % 16) + (rng() % 8 == 0 ? "  \r\n" : "\r\n");
      }
      s += "\r\n";
    }
    s.push_back('\x1A');
    return s;
  }();
  return text;
}

void set_throughput(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(document().size()));
}

void BM_soften_file(benchmark::State& state) {
  const std::string& text = document();
  NullSink sink;
  for (auto _ : state) {
    InputStream in(std::make_unique<bench::MemoryInput>(text));
    OutputStream out(std::make_unique<bench::CountingOutput>());
    soften_file(in, out, sink);
    out.close();
  }
  set_throughput(state);
}
BENCHMARK(BM_soften_file)->Unit(benchmark::kMillisecond);

// With marks, as the interactive program converts (the command line's go
// nowhere, and it takes a way of its own).
void BM_soften_file_with_marks(benchmark::State& state) {
  const std::string& text = document();
  bench::CountingSink sink;
  for (auto _ : state) {
    InputStream in(std::make_unique<bench::MemoryInput>(text));
    OutputStream out(std::make_unique<bench::CountingOutput>());
    soften_file(in, out, sink);
    out.close();
  }
  benchmark::DoNotOptimize(sink.marks);
  set_throughput(state);
}
BENCHMARK(BM_soften_file_with_marks)->Unit(benchmark::kMillisecond);

// The same document as to-wordstar --utf8 hands it over: code page 437,
// with a character from 80h about every 27 bytes of text (é and ö in
// words, box drawing), each written as 1Bh xx 1Ch.
const std::string& extended_document() {
  static const std::string text = [] {
    std::string s = document();
    const char High[] = {'\x82', '\x94', '\xB3'};
    for (std::size_t i = 13, k = 0; i < s.size(); i += 27, ++k)
      if (s[i] >= 'a' && s[i] <= 'z') s[i] = High[k % 3];
    return s;
  }();
  return text;
}

void BM_soften_extended(benchmark::State& state) {
  const std::string& text = extended_document();
  NullSink sink;
  for (auto _ : state) {
    InputStream in(std::make_unique<bench::MemoryInput>(text));
    OutputStream out(std::make_unique<bench::CountingOutput>());
    soften_file(in, out, {.extended_characters = true}, sink);
    out.close();
  }
  set_throughput(state);
}
BENCHMARK(BM_soften_extended)->Unit(benchmark::kMillisecond);

// The same with LF ending lines, as to-wordstar --lf --utf8 hands it over:
// the triples written by the decoding, the softener only copying them.
void BM_soften_triples_written(benchmark::State& state) {
  static const std::string text = [] {
    std::string s;
    for (const char c : extended_document()) {
      if (static_cast<unsigned char>(c) >= 0x80) s += std::string{'\x1B', c, '\x1C'};
      else s += c;
    }
    return s + '\0';
  }();
  NullSink sink;
  for (auto _ : state) {
    InputStream in(std::make_unique<bench::MemoryInput>(text));
    OutputStream out(std::make_unique<bench::CountingOutput>());
    soften_file(in, out, {.lf_ends_line = true, .extended_characters = true, .triples_written = true}, sink);
    out.close();
  }
  set_throughput(state);
}
BENCHMARK(BM_soften_triples_written)->Unit(benchmark::kMillisecond);

// What reading every piece with read_line alone costs, nothing written.
void BM_read_line_only(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    InputStream in(std::make_unique<bench::MemoryInput>(text));
    std::size_t pieces = 0;
    while (!in.at_end()) {
      benchmark::DoNotOptimize(in.read_line());
      ++pieces;
    }
    benchmark::DoNotOptimize(pieces);
  }
  set_throughput(state);
}
BENCHMARK(BM_read_line_only)->Unit(benchmark::kMillisecond);

// Through the host file system: the document in a temporary file (in the
// page cache after the first pass), the output to another.
void BM_soften_file_on_disk(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string input = (dir / ("kestra-bench-" + std::to_string(getpid()) + ".txt")).string();
  const std::string output = (dir / ("kestra-bench-" + std::to_string(getpid()) + ".ws")).string();
  {
    std::ofstream f(input, std::ios::binary | std::ios::trunc);
    f.write(document().data(), static_cast<std::streamsize>(document().size()));
  }
  PosixFs fs;
  NullSink sink;
  for (auto _ : state) {
    std::unique_ptr<HostFile> in_file;
    std::unique_ptr<HostFile> out_file;
    (void)fs.unlink(output);
    if (fs.open_read(input, in_file) != 0 || fs.create(output, out_file) != 0) {
      state.SkipWithError("cannot open the files");
      break;
    }
    InputStream in(std::move(in_file));
    OutputStream out(std::move(out_file));
    soften_file(in, out, sink);
    out.close();
  }
  (void)fs.unlink(output);
  (void)fs.unlink(input);
  set_throughput(state);
}
BENCHMARK(BM_soften_file_on_disk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestra

BENCHMARK_MAIN();
