// The utf8_reader fuzz target's check on every input kept in the
// repository (fuzz/corpus/utf8_reader/, fuzz/regressions/utf8_reader/), so
// that it holds in every build and with any compiler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/modern_checks.h"
#include "support/kept_inputs.h"
#include "support/reader_harness.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

TEST(ReaderFuzzInputs, PassTheCheck) {
  test::expect_kept_inputs_pass("utf8_reader", fuzz::check_today_forms);
}

std::vector<std::uint8_t> with_settings(std::uint8_t options, std::uint8_t reading,
                                        const std::string& file) {
  std::vector<std::uint8_t> data = {options, reading, 3, 5};
  data.insert(data.end(), file.begin(), file.end());
  return data;
}

// The check holds on the fixtures under every option, and catches what it
// is there to catch.
TEST(ReaderFuzzInputs, TheCheckHoldsOnTheFixtures) {
  const std::string files[] = {test::letter_55(), test::test_data("PROJECT.WS").substr(0, 6000),
                               "Caf\x1B\x82\x1C \x8D\x02\x7F\r\n"};
  for (const std::string& f : files)
    for (unsigned options = 0; options < 64; ++options)
      for (std::uint8_t reading : {0, 1, 2, 3, 4})
        EXPECT_EQ(fuzz::check_today_forms(with_settings(static_cast<std::uint8_t>(options), reading, f)), "")
            << "options " << options << ", reading " << int(reading);
}

TEST(ReaderFuzzInputs, TheTextCheckFindsFaults) {
  EXPECT_EQ(fuzz::check_text("a\r\nb\r\n", LineEnds::crlf), "");
  EXPECT_EQ(fuzz::check_text("", LineEnds::lf), "");
  EXPECT_NE(fuzz::check_text("a\r\nb\n", LineEnds::crlf), "");
  EXPECT_NE(fuzz::check_text("a\r\n", LineEnds::lf), "");
  EXPECT_NE(fuzz::check_text("a\x02\n", LineEnds::lf), "");
  EXPECT_NE(fuzz::check_text("a\x7F\n", LineEnds::lf), "");
  EXPECT_NE(fuzz::check_text("caf\xE9\n", LineEnds::lf), "");
  EXPECT_NE(fuzz::check_text("no end", LineEnds::lf), "");
}

TEST(ReaderFuzzInputs, TheTodayChecksFindFaults) {
  EXPECT_EQ(fuzz::check_today_text("a\n\nb\n"), "");
  for (std::string_view bad : {"a \n", "a\tb\n", "a\x0C\n", "a\r\n", "a\n\n", "a"})
    EXPECT_NE(fuzz::check_today_text(bad), "") << bad;
  EXPECT_EQ(fuzz::check_today_markdown("**a**\\\nb \\\\\n\n[^1]: c\n"), "");
  for (std::string_view bad : {"**a\n", "a\\\n", "a\\\n\nb\n", " a\n"})
    EXPECT_NE(fuzz::check_today_markdown(bad), "") << bad;
}

}  // namespace
}  // namespace kestra
