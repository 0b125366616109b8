// The command line's fuzz check on every input kept for it: the seeds
// (fuzz/corpus/command_line/) and each input a fuzzer once found a fault
// with (fuzz/regressions/command_line/), so the property holds in every
// build; and the check itself finds what it is there to find.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/command_line_checks.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CommandLineFuzzInputs, PassTheCheck) {
  std::size_t seeds = 0;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(KESTRA_SOURCE_DIR) / "fuzz" / folder / "command_line";
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file() || e.path().filename().string().starts_with('.')) continue;
      EXPECT_EQ(fuzz::check_command_line(read_bytes(e.path())), "") << e.path();
      if (std::string_view(folder) == "corpus") ++seeds;
    }
  }
  EXPECT_GT(seeds, 0u);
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
