// The utf8_reader fuzz target's check on every input kept in the
// repository (fuzz/corpus/utf8_reader/, fuzz/regressions/utf8_reader/), so
// that it holds in every build and with any compiler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/reader_checks.h"
#include "support/reader_harness.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReaderFuzzInputs, PassTheCheck) {
  std::size_t seeds = 0;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(KESTRA_SOURCE_DIR) / "fuzz" / folder / "utf8_reader";
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file() || e.path().filename().string().starts_with('.')) continue;
      EXPECT_EQ(fuzz::check_utf8_reader(read_bytes(e.path())), "") << e.path();
      if (std::string_view(folder) == "corpus") ++seeds;
    }
  }
  EXPECT_GT(seeds, 0u) << "no seed corpus for utf8_reader";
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
        EXPECT_EQ(fuzz::check_utf8_reader(with_settings(static_cast<std::uint8_t>(options), reading, f)), "")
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

}  // namespace
}  // namespace kestra
