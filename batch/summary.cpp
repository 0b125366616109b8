/*
 * Turns counts, sizes and times into the short texts of the summary line and the progress bar. The
 * size and duration functions choose their format by the rounded value, not the raw one, so no
 * text shows a figure that belongs to the next format. Nothing here keeps state.
 */
#include "batch/summary.h"

#include <cmath>
#include <cstdio>

namespace kestra {
namespace {

// "m:ss", or "h:mm:ss" from an hour on.
std::string clock_text(std::uint64_t seconds) {
  char text[48];
  // 3723 seconds give h = 1, m = 62 % 60 = 2, s = 3: "1:02:03".
  const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(m),
                  static_cast<unsigned long long>(s));
  return text;
}

}  // namespace

std::string summary_line(const RunTotals& t) {
  return std::to_string(t.converted) + " converted, " + std::to_string(t.skipped) + " skipped, " +
         std::to_string(t.failed) + " failed; " + size_text(t.bytes_in) + " in, " +
         size_text(t.bytes_out) + " out, " + duration_text(t.seconds);
}

bool summary_wanted(std::uint64_t files, bool error_is_terminal, bool verbose, bool quiet) {
  return !quiet && files > 1 && (error_is_terminal || verbose);
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  constexpr const char* Units[] = {"kB", "MB", "GB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  value /= 1e3;
  // A value that rounds up to 1000 is the next unit's 1.0.
  while (unit + 1 < std::size(Units) && std::round(value) >= 1000) {
    // 999,600 bytes are 999.6 kB, which rounds to 1000, so they become "1.0 MB". GB is the last
    // unit and may pass 1000.
    value /= 1e3;
    ++unit;
  }
  char text[48];
  // 9,940 bytes give "9.9 kB", but 9,960 would print as "10.0" and so give "10 kB".
  if (std::round(value * 10) < 100)
    std::snprintf(text, sizeof text, "%.1f %s", value, Units[unit]);
  else
    std::snprintf(text, sizeof text, "%.0f %s", value, Units[unit]);
  return text;
}

std::string duration_text(double seconds) {
  // NaN and infinity have no integer for llround below to return, so they count as zero.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  char text[32];
  if (std::round(seconds * 100) < 1000) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
  }
  // 59.96 s rounds to 600 tenths and so goes on to the clock form, "1:00" instead of "60.0 s".
  if (std::round(seconds * 10) < 600) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
  }
  return clock_text(static_cast<std::uint64_t>(std::llround(seconds)));
}

std::optional<std::string> time_left_text(std::uint64_t done, std::optional<std::uint64_t> total,
                                          double seconds) {
  // These tests also keep the arithmetic below sound: done is not zero when divided by, and the
  // unsigned *total - done cannot wrap.
  if (!total || done == 0 || done >= *total || !std::isfinite(seconds) ||
      seconds < EstimateAfterSeconds)
    return std::nullopt;
  const double fraction = static_cast<double>(done) / static_cast<double>(*total);
  if (fraction * 100 < EstimateAfterPercent) return std::nullopt;
  // 25 of 100 bytes in 10 s leave 10 * 75 / 25 = 30 s, "0:30 left".
  const double left =
      seconds * static_cast<double>(*total - done) / static_cast<double>(done);
  // Rounded up: "0:00 left" while work remains would be a wrong promise.
  return clock_text(static_cast<std::uint64_t>(std::ceil(left))) + " left";
}

}  // namespace kestra
