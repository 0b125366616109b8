// The lines of --dry-run: the verb, the input, the output it would have
// and the reason, with no byte a terminal would obey.
#include <gtest/gtest.h>

#include <string>

#include "batch/dry_run.h"

namespace kestra {
namespace {

TEST(BatchDryRun, OneLineForEachFileWithItsVerdict) {
  const struct {
    DryRunEntry entry;
    std::string line;
  } cases[] = {
      {{DryRunVerdict::convert, "arch/A.WS", "out/arch/A.txt", ""},
       "convert arch/A.WS -> out/arch/A.txt\n"},
      {{DryRunVerdict::convert, "-", "-", ""}, "convert standard input -> standard output\n"},
      {{DryRunVerdict::convert, "N.TXT", "out/N.TXT", "DOS text, converted as text"},
       "convert N.TXT -> out/N.TXT: DOS text, converted as text\n"},
      {{DryRunVerdict::skip, "B.WS", "out/B.WS", "kept, it exists"},
       "skip B.WS -> out/B.WS: kept, it exists\n"},
      {{DryRunVerdict::refuse, "y/a.ws", "out/a.ws", "also the result of x/a.ws"},
       "refuse y/a.ws -> out/a.ws: also the result of x/a.ws\n"},
      {{DryRunVerdict::refuse, "arch", "", "Is a directory"}, "refuse arch: Is a directory\n"},
      {{DryRunVerdict::refuse, "A.WS", "B.WS", "a WordStar document; --force replaces it"},
       "refuse A.WS -> B.WS: a WordStar document; --force replaces it\n"},
      // Names with line ends, escapes and bytes that are no UTF-8 keep to
      // their one line.
      {{DryRunVerdict::convert, "two\nlines.ws", "out/x\x1b[2J.ws", ""},
       "convert two?lines.ws -> out/x?[2J.ws\n"},
      {{DryRunVerdict::refuse, "caf\xc3\xa9\xff", "", "also the result of \x9b" "1m"},
       "refuse caf\xc3\xa9?: also the result of ?1m\n"},
  };
  for (const auto& k : cases) EXPECT_EQ(dry_run_line(k.entry), k.line);
}

}  // namespace
}  // namespace kestra
