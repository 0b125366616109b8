#pragma once
// The words of a run's end and of its progress: the summary line after a
// run of many files, and the time the progress bar says is left.
#include <cstdint>
#include <optional>
#include <string>

namespace kestra {

struct RunTotals {
  std::uint64_t converted = 0;
  std::uint64_t skipped = 0;  // kept by -n, or refused before any work
  std::uint64_t failed = 0;
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;
  double seconds = 0;
};

// "3 converted, 0 skipped, 0 failed; 61 kB in, 58 kB out, 0.01 s", without
// "kestra: ", which the report puts before every line.
std::string summary_line(const RunTotals& totals);

// The summary is said at the end of a run of more than one file when
// standard error is a terminal or -v was given, and never under -q.
bool summary_wanted(std::uint64_t files, bool error_is_terminal, bool verbose, bool quiet);

// A size in decimal units, to about three figures: "512 B", "6.1 kB",
// "61 kB", "1.2 MB", "58 MB", "12 GB".
std::string size_text(std::uint64_t bytes);

// A time taken: "0.01 s", "12.3 s", "1:05", "2:03:04".
std::string duration_text(double seconds);

// Once there is enough to go by, at least MinSeconds and MinPercent of the
// work done: the time left at the rate so far, "0:42 left" or "1:02:03
// left". Nothing before that, without a total, or once all is done.
inline constexpr double EstimateAfterSeconds = 2.0;
inline constexpr unsigned EstimateAfterPercent = 2;
std::optional<std::string> time_left_text(std::uint64_t done, std::optional<std::uint64_t> total,
                                          double seconds);

}  // namespace kestra
