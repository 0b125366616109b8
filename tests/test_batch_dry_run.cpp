// The lines of --dry-run: the verb, the input, the output it would have
// and the reason, with no byte a terminal would obey.
#include <gtest/gtest.h>

#include <string>

#include "batch/dry_run.h"
#include "batch/shown.h"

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

TEST(BatchDryRun, WhatATerminalWouldObeyIsShownAsAQuestionMark) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"x\x1b]0;title\x07", "x?]0;title?"},
      {"tab\there\x7f", "tab?here?"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // C1 controls, as UTF-8 and as the raw bytes some terminals obey.
      {"a\xc2\x9b" "31mb", "a?31mb"},
      {"a\xc2\x85\xc2\x9f\xc2\xa0", "a??\xc2\xa0"},
      {"a\x9b" "31m", "a?31m"},
      // No characters: stray, overlong, surrogate, too large, cut short.
      {"\x80\xbf", "??"},
      {"\xc0\xaf\xc1\x9b", "????"},
      {"\xed\xa0\x80", "???"},
      {"\xf4\x90\x80\x80", "????"},
      {"end\xe2\x82", "end??"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(shown_text(k.text), k.shown) << testing::PrintToString(k.text);
  EXPECT_EQ(shown_name("-", false), "standard input");
  EXPECT_EQ(shown_name("-", true), "standard output");
  EXPECT_EQ(shown_name("./-", true), "./-");
}

}  // namespace
}  // namespace kestra
