// Throughput of the file channels over a 64 MiB file: byte by byte, line by
// line, by runs, and writing text. The file sits in the page cache, so the
// figures are those of the channel code and the copy from the kernel.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/byte_scan.h"
#include "platform/channels.h"

namespace {

// The peak resident memory of the process so far, in MiB.
double peak_memory_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

constexpr std::size_t FileSize = 64u << 20;

// One temporary directory for the run, with the input file in it.
class BenchFiles {
 public:
  BenchFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestra-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    // Text lines of 20 to 99 bytes with CR LF, as a converter would see,
    // written a piece at a time so that the run's peak memory is the
    // channels' own.
    std::ofstream out(input(), std::ios::binary);
    std::string line;
    std::size_t size = 0;
    unsigned seed = 1;
    while (size < FileSize) {
      seed = seed * 1103515245 + 12345;
      const std::size_t n = 20 + (seed >> 16) % 80;
      line.clear();
      for (std::size_t i = 0; i < n; ++i) line.push_back(static_cast<char>('a' + (i * 7 + seed) % 26));
      line += "\r\n";
      line.resize(std::min(line.size(), FileSize - size));
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
      size += line.size();
    }
  }
  ~BenchFiles() { std::filesystem::remove_all(dir_); }
  std::string input() const { return (dir_ / "input.txt").string(); }
  std::string output() const { return (dir_ / "output.ws").string(); }

 private:
  std::filesystem::path dir_;
};

BenchFiles& files() {
  static BenchFiles f;
  return f;
}

std::unique_ptr<kestra::InputStream> open_input(kestra::HostFs& fs) {
  std::unique_ptr<kestra::HostFile> file;
  if (fs.open_read(files().input(), file) != 0) std::abort();
  return std::make_unique<kestra::InputStream>(std::move(file));
}

void BM_ReadChar(benchmark::State& state) {
  kestra::PosixFs fs;
  files();  // made before the clock runs
  for (auto _ : state) {
    auto in = open_input(fs);
    unsigned sum = 0;
    while (!in->at_end()) sum += in->read_char();
    // A copy, so that the sum itself can stay in a register.
    unsigned result = sum;
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
  state.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_ReadChar)->Unit(benchmark::kMillisecond);

void BM_ReadLine(benchmark::State& state) {
  kestra::PosixFs fs;
  files();  // made before the clock runs
  for (auto _ : state) {
    auto in = open_input(fs);
    std::size_t total = 0;
    while (!in->at_end()) total += in->read_line().size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
  state.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

// Each line copied into one string, whose storage serves every line, as a
// caller that keeps a line past the next read does.
void BM_ReadLineInto(benchmark::State& state) {
  kestra::PosixFs fs;
  std::string line;
  files();  // made before the clock runs
  for (auto _ : state) {
    auto in = open_input(fs);
    std::size_t total = 0;
    while (!in->at_end()) {
      line.assign(in->read_line());
      total += line.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
  state.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_ReadLineInto)->Unit(benchmark::kMillisecond);

void BM_Available(benchmark::State& state) {
  kestra::PosixFs fs;
  files();  // made before the clock runs
  for (auto _ : state) {
    auto in = open_input(fs);
    unsigned sum = 0;
    for (auto span = in->available(); !span.empty(); span = in->available()) {
      sum += span.back();
      in->consume(span.size());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
  state.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_Available)->Unit(benchmark::kMillisecond);

// The block scans over a 64 KiB block of text lines, one benchmark for
// each scan the processor can run (0: byte by byte, then SSE2, AVX2).
void BM_ScanLineBytes(benchmark::State& state) {
  const auto scans = kestra::byte_scans();
  if (static_cast<std::size_t>(state.range(0)) >= scans.size()) return state.SkipWithError("not here");
  const kestra::ByteScan& scan = scans[static_cast<std::size_t>(state.range(0))];
  std::string block;
  while (block.size() < 64 * 1024) block += "A line of text of about the usual length, ended by\r\n";
  block.resize(64 * 1024);
  std::vector<std::uint64_t> words(kestra::scan_words(block.size()));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
  for (auto _ : state) {
    scan.line_bytes(bytes, block.size(), words.data());
    benchmark::DoNotOptimize(words.data());
  }
  state.SetLabel(scan.name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_ScanLineBytes)->DenseRange(0, 2);

// The numbered operations, one-byte strings and all.
void BM_ChannelsReadChar(benchmark::State& state) {
  kestra::PosixFs fs;
  kestra::Channels channels(fs, kestra::Drives());
  files();  // made before the clock runs
  for (auto _ : state) {
    channels.open_input(kestra::InputChannel, files().input());
    unsigned sum = 0;
    while (!channels.at_end(kestra::InputChannel))
      sum += static_cast<unsigned char>(channels.read_char(kestra::InputChannel)[0]);
    channels.close_all();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
  state.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_ChannelsReadChar)->Unit(benchmark::kMillisecond);

// write_text in pieces of state.range(0) bytes.
void BM_WriteText(benchmark::State& state) {
  const std::string piece(static_cast<std::size_t>(state.range(0)), 'x');
  kestra::PosixFs fs;
  files();  // made before the clock runs
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(files().output().c_str());
    state.ResumeTiming();
    std::unique_ptr<kestra::HostFile> file;
    if (fs.create(files().output(), file) != 0) std::abort();
    kestra::OutputStream out(std::move(file));
    for (std::size_t n = 0; n < FileSize; n += piece.size()) out.write_text(piece);
    out.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
  state.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_WriteText)->Arg(1)->Arg(8)->Arg(60)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_WriteByte(benchmark::State& state) {
  kestra::PosixFs fs;
  files();  // made before the clock runs
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(files().output().c_str());
    state.ResumeTiming();
    std::unique_ptr<kestra::HostFile> file;
    if (fs.create(files().output(), file) != 0) std::abort();
    kestra::OutputStream out(std::move(file));
    for (std::size_t n = 0; n < FileSize; ++n) out.write_byte(static_cast<std::uint8_t>(n));
    out.close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileSize));
  state.counters["peak_MiB"] = peak_memory_mib();
}
BENCHMARK(BM_WriteByte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
