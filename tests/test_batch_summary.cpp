// The summary at the end of a run and the time the progress bar says is
// left: the units and their precision, when each is said.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "batch/summary.h"

namespace kestra {
namespace {

TEST(BatchSummary, TheLineCountsFilesBytesAndTime) {
  const struct {
    RunTotals totals;
    std::string line;
  } cases[] = {
      {{3, 0, 0, 61'440, 58'012, 0.0123}, "3 converted, 0 skipped, 0 failed; 61 kB in, 58 kB out, 0.01 s"},
      {{0, 2, 1, 0, 0, 0}, "0 converted, 2 skipped, 1 failed; 0 B in, 0 B out, 0.00 s"},
      {{100'000, 12, 3, 61'234'567'890, 58'000'000'000, 725.4},
       "100000 converted, 12 skipped, 3 failed; 61 GB in, 58 GB out, 12:05"},
  };
  for (const auto& k : cases) EXPECT_EQ(summary_line(k.totals), k.line);
}

TEST(BatchSummary, SizesInDecimalUnitsToAboutThreeFigures) {
  const struct {
    std::uint64_t bytes;
    std::string text;
  } cases[] = {
      {0, "0 B"},          {999, "999 B"},         {1000, "1.0 kB"},
      {6'149, "6.1 kB"},   {9'949, "9.9 kB"},      {9'951, "10 kB"},
      {61'440, "61 kB"},   {999'499, "999 kB"},    {999'500, "1.0 MB"},
      {1'250'000, "1.2 MB"}, {58'000'000, "58 MB"}, {999'999'999, "1.0 GB"},
      {12'345'678'901, "12 GB"}, {4'321'000'000'000, "4321 GB"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744074 GB"},
  };
  for (const auto& k : cases) EXPECT_EQ(size_text(k.bytes), k.text) << k.bytes;
}

TEST(BatchSummary, TimesInSecondsThenOnAClock) {
  const struct {
    double seconds;
    std::string text;
  } cases[] = {
      {0, "0.00 s"},     {0.0123, "0.01 s"}, {9.994, "9.99 s"},   {9.996, "10.0 s"},
      {12.34, "12.3 s"}, {59.94, "59.9 s"},  {59.96, "1:00"},     {65.4, "1:05"},
      {3599.4, "59:59"}, {3600, "1:00:00"},  {7384, "2:03:04"},   {-1, "0.00 s"},
      {std::numeric_limits<double>::quiet_NaN(), "0.00 s"},
  };
  for (const auto& k : cases) EXPECT_EQ(duration_text(k.seconds), k.text) << k.seconds;
}

TEST(BatchSummary, SaidAfterManyFilesOnATerminalOrWithVerbose) {
  const struct {
    std::uint64_t files;
    bool terminal, verbose, quiet, wanted;
  } cases[] = {
      {3, true, false, false, true},  {3, false, true, false, true},
      {3, false, false, false, false}, {1, true, true, false, false},
      {0, true, true, false, false},  {3, true, false, true, false},
      {3, true, true, true, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(summary_wanted(k.files, k.terminal, k.verbose, k.quiet), k.wanted)
        << k.files << k.terminal << k.verbose << k.quiet;
}

// The time left is the rate so far applied to what remains, rounded up,
// once two seconds have passed and two per cent are done.
TEST(BatchSummary, TimeLeftOnceItCanBeEstimated) {
  const struct {
    std::uint64_t done;
    std::optional<std::uint64_t> total;
    double seconds;
    std::optional<std::string> text;
  } cases[] = {
      {50, 100, 42, "0:42 left"},
      {25, 100, 10, "0:30 left"},
      {1, 3, 2.0, "0:04 left"},
      {999, 1000, 100, "0:01 left"},
      {2, 100, 60, "49:00 left"},
      {10, 100, 500, "1:15:00 left"},
      {50, 100, 1.9, std::nullopt},  // too soon
      {1, 100, 60, std::nullopt},    // too little done
      {0, 100, 60, std::nullopt},
      {100, 100, 60, std::nullopt},  // all done
      {120, 100, 60, std::nullopt},  // the files grew
      {50, std::nullopt, 60, std::nullopt},  // no total: standard input
      {50, 100, std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& k : cases)
    EXPECT_EQ(time_left_text(k.done, k.total, k.seconds), k.text) << k.done << " " << k.seconds;
}

}  // namespace
}  // namespace kestra
