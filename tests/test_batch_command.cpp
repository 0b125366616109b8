// The command line taken apart: which fields each form and flag sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/command.h"

namespace kestra {
namespace {

// Checks parse_command by comparing the whole parsed result with an expected BatchCommand, one
// table row for each command line. A row starts from make, then sets just the fields its flags
// should change, so a flag that disturbs another compared field fails too. The second test covers
// the results that are not a BatchCommand: help, version and usage error.
struct Case {
  std::vector<std::string> args;
  BatchCommand expected;
};

// Fields not set here keep the defaults of BatchCommand, so every expectation built on this also
// pins those defaults.
BatchCommand make(Direction d, std::vector<std::string> paths) {
  BatchCommand c;
  c.direction = d;
  c.paths = std::move(paths);
  return c;
}

// Compares field by field, so a field added to BatchCommand goes unchecked until it gets a line
// here. `what` names the failing row, as all rows share these lines.
void expect_same(const BatchCommand& got, const BatchCommand& want, const std::string& what) {
  EXPECT_EQ(got.direction, want.direction) << what;
  EXPECT_EQ(got.neuter.strip_soft_returns, want.neuter.strip_soft_returns) << what;
  EXPECT_EQ(got.neuter.strip_dot_commands, want.neuter.strip_dot_commands) << what;
  EXPECT_EQ(got.neuter.identify_codes, want.neuter.identify_codes) << what;
  EXPECT_EQ(got.unix_text, want.unix_text) << what;
  EXPECT_EQ(got.lf_ends_line, want.lf_ends_line) << what;
  EXPECT_EQ(got.utf8, want.utf8) << what;
  EXPECT_EQ(got.output_dir, want.output_dir) << what;
  EXPECT_EQ(got.paths, want.paths) << what;
  EXPECT_EQ(got.jobs, want.jobs) << what;
  EXPECT_EQ(got.quiet, want.quiet) << what;
}

TEST(BatchCommand, EachFormAndFlagSetsItsField) {
  std::vector<Case> cases;
  cases.push_back({{"to-wordstar", "a", "b"}, make(Direction::to_wordstar, {"a", "b"})});
  cases.push_back({{"from-wordstar", "-", "-"}, make(Direction::from_wordstar, {"-", "-"})});
  {
    BatchCommand c = make(Direction::from_wordstar, {"a", "b"});
    c.neuter = {true, true, true};
    c.unix_text = true;
    c.quiet = true;
    // Flags stand between and after the paths, which must still come out as a, b.
    cases.push_back({{"from-wordstar", "--identify-codes", "a", "--quiet", "--strip-dot-commands",
                      "b", "--unix", "--strip-soft-returns"},
                     c});
  }
  {
    BatchCommand c = make(Direction::from_wordstar, {"a", "b"});
    c.neuter.strip_dot_commands = true;
    cases.push_back({{"from-wordstar", "--strip-dot-commands", "a", "b"}, c});
  }
  {
    BatchCommand c = make(Direction::to_wordstar, {"x", "y", "z"});
    c.lf_ends_line = c.utf8 = true;
    c.output_dir = "out";
    c.jobs = 3;
    cases.push_back({{"to-wordstar", "--lf", "--output-dir", "out", "--jobs", "3", "--utf8", "x",
                      "y", "z"},
                     c});
  }
  {
    BatchCommand c = make(Direction::to_wordstar, {"--lf", "x"});
    c.output_dir = "o d";
    c.jobs = 1024;
    // After "--" the word "--lf" is a path, so lf_ends_line keeps its default.
    cases.push_back({{"to-wordstar", "--output-dir=o d", "--jobs=1024", "--", "--lf", "x"}, c});
  }
  for (const Case& k : cases) {
    const ParsedCommand parsed = parse_command(k.args);
    const std::string what = testing::PrintToString(k.args);
    // Must be fatal: std::get below throws if the variant holds another type.
    ASSERT_TRUE(std::holds_alternative<BatchCommand>(parsed)) << what;
    expect_same(std::get<BatchCommand>(parsed), k.expected, what);
  }
}

TEST(BatchCommand, HelpWinsWherePathsWouldBeMissing) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"to-wordstar", "--help"}, {"from-wordstar", "a", "-h"}})
    EXPECT_TRUE(std::holds_alternative<HelpRequest>(parse_command(args)));
  // No arguments at all is an error, not a request for help.
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse_command({})));
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(parse_command({"--version"})));
}

}  // namespace
}  // namespace kestra
