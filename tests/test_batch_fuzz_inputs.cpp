// The command line's fuzz check on every input kept for it: the seeds
// (fuzz/corpus/command_line/) and each input a fuzzer once found a fault
// with (fuzz/regressions/command_line/), so the property holds in every
// build; and the check itself finds what it is there to find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/command_line_checks.h"
#include "support/kept_inputs.h"

namespace kestra {
namespace {

TEST(CommandLineFuzzInputs, PassTheCheck) {
  test::expect_kept_inputs_pass("command_line", fuzz::check_command_line);
}

TEST(CommandLineFuzzInputs, TheCheckFindsWhatATerminalWouldObey) {
  const struct {
    std::string text;
    bool hazard;
  } cases[] = {
      {"kestra: a.txt: File not found\n", false},
      {"kestra: caf\xc3\xa9 \xe2\x82\xac\n", false},
      {"kestra: \x1b]0;x\x07\n", true},
      {"tab\there\n", true},
      {"\xc2\x9b" "2J", true},
      {"\x9b" "2J", true},
      {"\xed\xa0\x80", true},
      {"cut \xe2\x82", true},
  };
  for (const auto& k : cases)
    EXPECT_EQ(fuzz::terminal_hazard(k.text).empty(), !k.hazard) << testing::PrintToString(k.text);
}

TEST(CommandLineFuzzInputs, ArgumentsEndAtEachZeroByte) {
  const std::string data("to-wordstar\0-\0\0last", 19);
  const std::vector<std::uint8_t> bytes(data.begin(), data.end());
  EXPECT_EQ(fuzz::arguments_of(bytes),
            (std::vector<std::string>{"to-wordstar", "-", "", "last"}));
}

}  // namespace
}  // namespace kestra
