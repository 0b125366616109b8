// The fuzz targets' checks on every input kept in the repository: the seed
// corpus (fuzz/corpus/<target>/) and each input a fuzzer once found a fault
// with (fuzz/regressions/<target>/). So the properties are checked in every
// build, with any compiler, and a fixed fault stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/conversion_checks.h"
#include "fuzz/input_checks.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  std::string (*check)(std::span<const std::uint8_t>);
};

const Target targets[] = {
    {"soften", fuzz::check_soften},   {"neuter", fuzz::check_neuter},
    {"channel", fuzz::check_channel}, {"key_decoder", fuzz::check_key_decoder},
    {"entry", fuzz::check_entry},
};

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class KeptInputs : public ::testing::TestWithParam<Target> {};

TEST_P(KeptInputs, PassTheirTargetsCheck) {
  const Target& target = GetParam();
  std::size_t seeds = 0;
  for (const char* folder : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(KESTRA_SOURCE_DIR) / "fuzz" / folder / target.name;
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file() || e.path().filename().string().starts_with('.')) continue;
      const std::vector<std::uint8_t> bytes = read_bytes(e.path());
      EXPECT_EQ(target.check(bytes), "") << e.path();
      if (std::string_view(folder) == "corpus") ++seeds;
    }
  }
  EXPECT_GT(seeds, 0u) << "no seed corpus for " << target.name;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, KeptInputs, ::testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.name); });

// The checks themselves catch what they are there to catch.
TEST(FuzzChecks, FindABrokenClosedFile) {
  fuzz::Converted c;
  c.file = std::string("ab\x1A", 3) + std::string(125, '\0');
  c.written = 2;
  EXPECT_EQ(fuzz::check_closed(c, "x"), "");
  c.file.pop_back();
  EXPECT_NE(fuzz::check_closed(c, "x"), "") << "a file that is not whole records";
  c.file = std::string("ab\0", 3) + std::string(125, '\0');
  EXPECT_NE(fuzz::check_closed(c, "x"), "") << "no end marker";
}

TEST(FuzzChecks, FindADiskFullRunThatKeptTooMuch) {
  fuzz::Converted full;
  full.file = std::string(300, 'a') + "\x1A";
  full.file.resize(384, 'a');
  fuzz::Converted c;
  c.failure = error::disk_full;
  c.file = full.file.substr(0, 256);
  EXPECT_EQ(fuzz::check_disk_full(full, c, 300), "");
  c.file = full.file.substr(0, 300);
  EXPECT_NE(fuzz::check_disk_full(full, c, 300), "") << "a part record was kept";
  c.file = full.file.substr(0, 256);
  c.failure = error::disk_media_error;
  EXPECT_NE(fuzz::check_disk_full(full, c, 300), "") << "the wrong failure";
}

}  // namespace
}  // namespace kestra
