// The fuzz targets' checks on every input kept in the repository: the seed
// corpus (fuzz/corpus/<target>/) and each input a fuzzer once found a fault
// with (fuzz/regressions/<target>/). So the properties are checked in every
// build, with any compiler, and a fixed fault stays fixed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/conversion_checks.h"
#include "fuzz/decoding_checks.h"
#include "fuzz/input_checks.h"
#include "support/kept_inputs.h"

namespace kestra {
namespace {

struct Target {
  const char* name;
  std::string (*check)(std::span<const std::uint8_t>);
};

const Target targets[] = {
    {"soften", fuzz::check_soften},   {"neuter", fuzz::check_neuter},
    {"channel", fuzz::check_channel}, {"key_decoder", fuzz::check_key_decoder},
    {"entry", fuzz::check_entry},     {"utf8_decoding", fuzz::check_utf8_decoding},
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class KeptInputs : public ::testing::TestWithParam<Target> {};

TEST_P(KeptInputs, PassTheirTargetsCheck) {
  test::expect_kept_inputs_pass(GetParam().name, GetParam().check);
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
  c.failure = error::DiskFull;
  c.file = full.file.substr(0, 256);
  EXPECT_EQ(fuzz::check_disk_full(full, c, 300), "");
  c.file = full.file.substr(0, 300);
  EXPECT_NE(fuzz::check_disk_full(full, c, 300), "") << "a part record was kept";
  c.file = full.file.substr(0, 256);
  c.failure = error::DiskMediaError;
  EXPECT_NE(fuzz::check_disk_full(full, c, 300), "") << "the wrong failure";
}

}  // namespace
}  // namespace kestra
