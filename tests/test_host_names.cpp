// Host file names beyond ASCII in the interactive program: what the user
// types from a UTF-8 terminal (code page 437 once decoded) opens and creates
// the host's UTF-8 names, and the listing shows those names as the program
// shows everything, in code page 437.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"

namespace kestra::test {
namespace {

constexpr const char* kText = "Hello\r\n\x1a";

TEST(HostNames, TypedNamesOpenAndCreateTheHostsNames) {
  struct Case {
    std::string host_input;
    std::string keys;          // the two names as typed, UTF-8 on the keyboard
    std::string dialogue;      // the dialogue's line as the screen holds it
    std::string host_output;   // where the output lands
  };
  const Case cases[] = {
      {"na\xC3\xAFve.txt", "na\xC3\xAFve.txt<enter>r\xC3\xA9sum\xC3\xA9.ws<enter>",
       "  File to convert: na\x8Bve.txt        Convert to file: r\x82sum\x82.ws",
       "r\xC3\xA9sum\xC3\xA9.ws"},
      // Letter case does not matter, for the capitals of code page 437 too.
      {"caf\xC3\xA9.txt", "CAF\xC3\x89.TXT<enter>\xC3\x9C" "BER.WS<enter>",
       "  File to convert: CAF\x90.TXT        Convert to file: \x9A" "BER.WS",
       "\xC3\x9C" "BER.WS"},
      // A directory beyond ASCII, on the way to both files.
      {"donn\xC3\xA9" "es/a.txt", "donn\xC3\xA9" "es/a.txt<enter>donn\xC3\xA9" "es/b.ws<enter>",
       "  File to convert: donn\x82" "es/a.txt        Convert to file: donn\x82" "es/b.ws",
       "donn\xC3\xA9" "es/b.ws"},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.dir.write_file(c.host_input, kText);
    run.play(" o" + c.keys);
    ASSERT_FALSE(run.outcome) << c.host_input;
    EXPECT_NE(run.find_row(c.dialogue), 0) << c.host_input << "\n" << run.console.dump();
    EXPECT_TRUE(run.ever_showed("FILE CONVERSION COMPLETED")) << c.host_input << "\n" << run.console.dump();
    EXPECT_EQ(run.dir.read_file(c.host_output).substr(0, 12), "Hello \r\n\r\n\x1a\x1a") << c.host_output;
    EXPECT_EQ(run.dir.read_file(c.host_input), kText);
  }
}

TEST(HostNames, ListingShowsCodePage437NamesAndAliasesForTheRest) {
  ProgramRun run;
  run.dir.write_file("caf\xC3\xA9.txt", "x");
  run.dir.write_file("na\xC3\xAFve.ws", "x");
  run.dir.write_file("a.txt", "x");
  run.dir.write_file("\xE2\x82\xACuro.txt", "x");       // € has no code page 437 form
  run.dir.write_file("caf\xE9.lat", "x");               // Latin-1, not UTF-8
  run.dir.write_file("longcaf\xC3\xA9s.txt", "x");      // does not fit 8 + 3
  run.play(" o?<enter>");
  ASSERT_FALSE(run.outcome);
  const int line = run.find_row("  File to convert: ?*3");
  ASSERT_NE(line, 0) << run.console.dump();
  EXPECT_EQ(run.console.row_text(line + 1),
            "A       .TXT CAF_~1  .LAT CAF\x90    .TXT LONGCA~1.TXT NA\x8BVE   .WS  _URO~1  .TXT   ");
  EXPECT_EQ(run.row(line + 2), "");
  EXPECT_EQ(run.row(line + 3), "   Input Filespec Error");
}

TEST(HostNames, WhatTheListingShowsOpensTheFile) {
  struct Case {
    std::string host;
    std::string typed;  // as the listing shows it
  };
  const Case cases[] = {
      {"caf\xC3\xA9.txt", "CAF\xC3\x89.TXT"},
      {"\xE2\x82\xACuro.txt", "_URO~1.TXT"},
      {"caf\xE9.lat", "CAF_~1.LAT"},
      {"longcaf\xC3\xA9s.txt", "LONGCA~1.TXT"},
  };
  for (const Case& c : cases) {
    ProgramRun run;
    run.dir.write_file(c.host, kText);
    run.play(" o" + c.typed + "<enter>out.ws<enter>");
    ASSERT_FALSE(run.outcome) << c.typed;
    EXPECT_TRUE(run.ever_showed("FILE CONVERSION COMPLETED")) << c.typed << "\n" << run.console.dump();
    EXPECT_EQ(run.dir.read_file("out.ws").substr(0, 6), "Hello ") << c.typed;
  }
}

// A name that is not UTF-8 (copied byte for byte from a DOS disk) is the
// code page 437 name itself: it opens by its bytes as typed and by its alias,
// and an output of that name replaces it, as for a name in another case.
TEST(HostNames, ANameThatIsNotUtf8OpensByItsBytesAndByItsAlias) {
  ProgramRun run;
  run.dir.write_file("CAF\x90.TXT", kText);
  run.play(" oCAF\xC3\x89.TXT<enter>out.ws<enter>caf~1.txt<enter>out2.ws<enter>");
  ASSERT_FALSE(run.outcome);
  EXPECT_FALSE(run.ever_showed("Input Filespec Error")) << run.console.dump();
  EXPECT_EQ(run.dir.read_file("out.ws").substr(0, 6), "Hello ");
  EXPECT_EQ(run.dir.read_file("out2.ws").substr(0, 6), "Hello ");
}

TEST(HostNames, AnOutputNamedLikeANameThatIsNotUtf8ReplacesIt) {
  ProgramRun run;
  run.dir.write_file("in.txt", kText);
  run.dir.write_file("CAF\x90.TXT", "old");
  run.play(" oin.txt<enter>CAF\xC3\x89.TXT<enter>");
  ASSERT_FALSE(run.outcome);
  EXPECT_EQ(run.dir.read_file("CAF\x90.TXT").substr(0, 6), "Hello ");
  EXPECT_FALSE(run.dir.exists("CAF\xC3\x89.TXT"));
}

}  // namespace
}  // namespace kestra::test
