// The dot-command filter on its own: which pending lines are dropped.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "from_wordstar/dot_filter.h"
#include "platform/channels.h"
#include "platform/host_fs.h"
#include "support/neuter_harness.h"
#include "support/temp_dir.h"

namespace kestra {
namespace {

struct Outcome {
  bool dropped;
  bool found;
  std::string written;  // before the channel's own 0x1A
};

Outcome filter(const std::string& line, bool strip) {
  test::TempDir dir;
  PosixFs fs;
  std::unique_ptr<HostFile> file;
  EXPECT_EQ(fs.create(dir / "OUT.TXT", file), 0);
  Outcome outcome{};
  {
    OutputStream out(std::move(file));
    NeuterState state;
    state.pending_line = line;
    state.dot_command_found = !strip;  // stale from an earlier line
    NeuterOptions options;
    options.strip_dot_commands = strip;
    outcome.dropped = filter_dot_line(state, options, out);
    outcome.found = state.dot_command_found;
    EXPECT_EQ(state.pending_line, line);
    out.close();
  }
  const std::string bytes = dir.read_file("OUT.TXT");
  outcome.written = bytes.substr(0, bytes.find('\x1A'));
  return outcome;
}

TEST(DotFilter, EveryEntryInEveryCaseIsDropped) {
  EXPECT_EQ(DotCommandTable.size(), 19u);
  for (std::string_view entry : DotCommandTable) {
    const std::string lower(entry);
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(c - 0x20);
    const std::string mixed{upper[0], lower[1]};
    for (const std::string& line :
         {"." + lower, "." + upper, "." + mixed, "." + lower + " 2", "." + lower + "ge"}) {
      SCOPED_TRACE(line);
      const Outcome got = filter(line, true);
      EXPECT_TRUE(got.dropped);
      EXPECT_TRUE(got.found);
      EXPECT_EQ(got.written, "");
    }
  }
}

TEST(DotFilter, OtherLinesAreWritten) {
  struct Case {
    const char* line;
    bool strip;
  };
  const Case cases[] = {
      {"..pa", true},      // two periods
      {".zz", true},       // not in the table
      {".av NAME", true},  // MailMerge
      {".df FILE", true},
      {".1pa", true},      // period and a digit
      {".", true},         // too short to hold a command
      {".p", true},
      {".P", true},
      {"pa", true},        // no period
      {" .pa", true},
      {".p@", true},       // '@' and '[' lie next to the letters: no folding
      {".[a", true},
      {".pa", false},      // retained
      {".PA 2", false},
      {".", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.strip ? " stripping" : " retaining"));
    const Outcome got = filter(c.line, c.strip);
    EXPECT_FALSE(got.dropped);
    EXPECT_EQ(got.written, c.line);
    if (c.strip && c.line[0] == '.') {
      EXPECT_FALSE(got.found);
    }
  }
}

}  // namespace
}  // namespace kestra
