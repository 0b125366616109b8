// The command line's grammar: short flags alone and combined equal their
// long forms, the forms a filter takes, what --modern and --markdown
// imply, every usage error, the help of each command, and what today's
// run still refuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "batch/command.h"

namespace kestra {
namespace {

using Args = std::vector<std::string>;

// Every field, so that two commands compare whole and a difference reads
// plainly in a failure.
std::string describe(const BatchCommand& c) {
  // Bools print as 0 or 1 and the enums as their numbers, each behind its own label, so a mismatch
  // between two results points at one setting. A field that is left out here would let two
  // different commands compare equal in the tests below.
  std::ostringstream s;
  // A set value is put in quotes and an unset one prints as a bare dash, so an option given the
  // value "-" reads '-' and stays distinct from an option that was not given.
  const auto opt = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "-"; };
  // The two UTF-8 settings get different labels because they are separate fields: utf8-in is
  // c.utf8, which to-wordstar sets, and utf8-out is c.reading.utf8, which from-wordstar sets.
  s << (c.direction == Direction::to_wordstar ? "to" : "from") << " s" << c.neuter.strip_soft_returns
    << " d" << c.neuter.strip_dot_commands << " i" << c.neuter.identify_codes << " u"
    << c.unix_text << " lf" << c.lf_ends_line << " utf8-in" << c.utf8 << " dir "
    << opt(c.output_dir) << " jobs " << c.jobs << " q" << c.quiet << " v" << c.verbose
    << " utf8-out" << c.reading.utf8 << " cp" << static_cast<int>(c.reading.codepage)
    << " comments" << c.reading.comments << " as" << static_cast<int>(c.reading.as) << " modern"
    << c.reading.modern << " markdown" << c.reading.markdown << " r" << c.files.recursive
    << " suffix " << opt(c.files.suffix) << " p" << c.files.preserve << " n"
    << c.files.no_clobber << " force" << c.files.force << " dry" << c.files.dry_run
    << " list " << opt(c.files.files_from) << " nul" << c.files.nul_separated << " paths";
  // Quotes around each path keep an empty name visible and tell one name with a space, 'a b', from
  // two names, 'a' 'b'. The order is kept, since for a single conversion the first path is the
  // input and the second the output.
  for (const std::string& p : c.paths) s << " '" << p << "'";
  return s.str();
}

// Turns whatever the parser returned into text, so that two argument lists can be compared with
// one string comparison and a failure shows both results. Help, version and info requests all come
// out as the same "not a conversion", so this cannot tell them apart; the tests for those look at
// the variant itself.
std::string parsed(const Args& args) {
  const CommandLine line = parse_command_line(args);
  // get_if gives null when the variant holds another alternative, so the cases can be tried in
  // turn without an exception. The pointer is into the local line, which is fine because describe
  // returns a string of its own.
  if (const auto* c = std::get_if<BatchCommand>(&line)) return describe(*c);
  if (const auto* e = std::get_if<UsageError>(&line)) return "usage error: " + e->problem;
  return "not a conversion";
}

// For tests that look at single fields of a conversion. It returns a value, so it can't use the
// ASSERT macros, which need a void function; it records a non-fatal failure and carries on.
BatchCommand conversion(const Args& args) {
  const CommandLine line = parse_command_line(args);
  EXPECT_TRUE(std::holds_alternative<BatchCommand>(line)) << parsed(args);
  // On a wrong alternative the caller gets a default command instead of the exception std::get
  // would throw. The failure is already recorded by then, and the remaining rows of the caller's
  // table still run.
  return std::holds_alternative<BatchCommand>(line) ? std::get<BatchCommand>(line) : BatchCommand{};
}

// Gives the text of the usage error for the arguments. If they parse after all, the result starts
// with "no usage error: " and goes on with what was parsed, so a comparison with the expected
// message fails and shows why.
std::string problem(const Args& args) {
  const CommandLine line = parse_command_line(args);
  if (const auto* e = std::get_if<UsageError>(&line)) return e->problem;
  return "no usage error: " + parsed(args);
}

// The rows leave out the command, which the loop puts in front. Within a group of letters, one
// that takes a value ends the group: in "-sdtD" the s and d are flags and t takes the rest, "D",
// while in "-sdt" nothing is left, so t takes the next argument.
TEST(BatchGrammar, ShortFlagsAloneAndCombinedEqualTheLongForms) {
  const struct {
    // Two spellings that must parse alike. The second is not always made of long options: some
    // rows set one short spelling against another, such as "-ids" against "-s", "-d", "-i", which
    // also shows that the order of the letters doesn't matter.
    Args shorter, longer;
  } cases[] = {
      {{"-s"}, {"--strip-soft-returns"}},
      {{"-d"}, {"--strip-dot-commands"}},
      {{"-i"}, {"--identify-codes"}},
      {{"-u"}, {"--unix"}},
      {{"-q"}, {"--quiet"}},
      {{"-v"}, {"--verbose"}},
      {{"-n"}, {"--no-clobber"}},
      {{"-p"}, {"--preserve"}},
      {{"-sdi"}, {"--strip-soft-returns", "--strip-dot-commands", "--identify-codes"}},
      {{"-ids"}, {"-s", "-d", "-i"}},
      {{"-sdiu"}, {"-s", "-d", "-i", "-u"}},
      {{"-s", "a", "-d"}, {"-sd", "a"}},
      {{"-o", "f"}, {"--output", "f"}},
      {{"-of"}, {"--output=f"}},
      {{"-o-"}, {"-o", "-"}},
      {{"-j4", "-t", "D", "a"}, {"--jobs=4", "--output-dir=D", "a"}},
      {{"-j", "4", "-tD", "a"}, {"--jobs", "4", "--output-dir", "D", "a"}},
      {{"-sdt", "D", "a"}, {"-s", "-d", "--output-dir", "D", "a"}},
      {{"-sdtD", "a"}, {"-s", "-d", "-t", "D", "a"}},
      {{"-sj2", "-tD", "a"}, {"-s", "--jobs=2", "-t", "D", "a"}},
      {{"-rnp", "-t", "D", "a"}, {"--recursive", "--no-clobber", "--preserve", "-tD", "a"}},
      {{"-0", "--files-from", "L", "-tD"}, {"--null", "--files-from=L", "-tD"}},
      {{"-r0tD", "--files-from", "-"}, {"-r", "-0", "-t", "D", "--files-from", "-"}},
      // As getopt: an option's value is the next argument, whatever it is.
      {{"-t", "-x", "a"}, {"--output-dir=-x", "a"}},
      {{"--output-dir", "--unix", "a"}, {"-t--unix", "a"}},
      // The later of -q and -v wins.
      {{"-qv"}, {"--verbose"}},
      {{"-vq"}, {"--quiet"}},
      {{"--verbose", "--quiet"}, {"-q"}},
  };
  for (const auto& k : cases) {
    // Copies, because the table is const and the command has to be inserted at the front.
    Args shorter = k.shorter, longer = k.longer;
    shorter.insert(shorter.begin(), "from-wordstar");
    longer.insert(longer.begin(), "from-wordstar");
    EXPECT_EQ(parsed(shorter), parsed(longer)) << testing::PrintToString(k.shorter);
    // Equality alone would also hold if both spellings were refused with the same message, so the
    // result must not be a usage error either.
    EXPECT_EQ(parsed(shorter).find("usage error"), std::string::npos) << parsed(shorter);
  }
  // With no paths at all, a conversion reads standard input and writes standard output, exactly as
  // if "-" had been given for both.
  EXPECT_EQ(parsed({"from-wordstar", "-sdi"}),
            parsed({"from-wordstar", "--strip-soft-returns", "--strip-dot-commands",
                    "--identify-codes", "-", "-"}));
}

// Without an output directory the parser fills paths up to two entries, input then output, with
// "-" for whichever is missing. With one, paths holds just the inputs and nothing is added, so it
// may even be empty when the names come from --files-from.
TEST(BatchGrammar, EachFormGivesInputAndOutputOrTheInputsOfADirectory) {
  const struct {
    Args args;
    // An output given with -o comes second wherever it stood on the command line: "-oa.ws",
    // "a.txt" gives a.txt, then a.ws. After "--" a word such as "-x" is a file name, not an
    // option.
    std::vector<std::string> paths;
    // Empty braces mean that no directory was given, which is not the same as an empty name.
    std::optional<std::string> output_dir;
  } cases[] = {
      {{"from-wordstar"}, {"-", "-"}, {}},
      {{"from-wordstar", "A.WS"}, {"A.WS", "-"}, {}},
      {{"from-wordstar", "A.WS", "a.txt"}, {"A.WS", "a.txt"}, {}},
      {{"from-wordstar", "-"}, {"-", "-"}, {}},
      {{"from-wordstar", "-", "-"}, {"-", "-"}, {}},
      {{"to-wordstar", "-o", "a.ws"}, {"-", "a.ws"}, {}},
      {{"to-wordstar", "a.txt", "-o", "a.ws"}, {"a.txt", "a.ws"}, {}},
      {{"to-wordstar", "-oa.ws", "a.txt"}, {"a.txt", "a.ws"}, {}},
      {{"to-wordstar", "--output=-", "a.txt"}, {"a.txt", "-"}, {}},
      {{"from-wordstar", "--", "-x"}, {"-x", "-"}, {}},
      {{"from-wordstar", "-t", "out", "a", "b", "c"}, {"a", "b", "c"}, "out"},
      {{"from-wordstar", "a", "-tout", "--", "-b"}, {"a", "-b"}, "out"},
      {{"from-wordstar", "--files-from", "list", "-t", "out"}, {}, "out"},
      {{"from-wordstar", "--files-from", "-", "-t", "out", "x"}, {"x"}, "out"},
  };
  for (const auto& k : cases) {
    const BatchCommand c = conversion(k.args);
    EXPECT_EQ(c.paths, k.paths) << testing::PrintToString(k.args);
    EXPECT_EQ(c.output_dir, k.output_dir) << testing::PrintToString(k.args);
  }
}

// The rows compare a short command with one that spells out what it implies. They go through the
// same parser, so the checks after the loop look at the fields directly as well.
TEST(BatchGrammar, ModernAndMarkdownImplyTheirFlags) {
  const struct {
    Args args;
    // The spelled-out form still has to include --modern or --markdown itself, since each also
    // sets a field of its own that describe prints. Giving a flag that is already implied is no
    // error and changes nothing.
    Args same;
  } cases[] = {
      {{"--modern"}, {"--utf8", "-u", "-s", "-d", "--modern"}},
      {{"--markdown"}, {"--modern", "--markdown"}},
      {{"--markdown"}, {"--utf8", "-usd", "--modern", "--markdown"}},
      {{"--modern", "-i"}, {"--utf8", "-usdi", "--modern"}},
      {{"--modern", "--as", "ws5"}, {"--as=ws5", "--modern", "--utf8"}},
      {{"--markdown", "--comments", "--codepage=850"}, {"--comments", "--codepage", "850", "--markdown"}},
  };
  for (const auto& k : cases) {
    Args args = k.args, same = k.same;
    args.insert(args.begin(), "from-wordstar");
    same.insert(same.begin(), "from-wordstar");
    EXPECT_EQ(parsed(args), parsed(same)) << testing::PrintToString(k.args);
  }
  // --markdown brings in --modern and, through it, UTF-8 output, LF line ends and both strip
  // flags. Identifying codes is not implied and must be asked for with -i.
  const BatchCommand m = conversion({"from-wordstar", "--markdown"});
  EXPECT_TRUE(m.reading.utf8 && m.reading.modern && m.unix_text);
  EXPECT_TRUE(m.neuter.strip_soft_returns && m.neuter.strip_dot_commands);
  EXPECT_FALSE(m.neuter.identify_codes);
  EXPECT_FALSE(m.utf8) << "to-wordstar's UTF-8 input is another field";
  // The opposite case: --utf8 on its own, even with --as and --codepage, turns on neither modern
  // nor the LF line ends.
  const BatchCommand kinds = conversion({"from-wordstar", "--utf8", "--as", "cp437", "--codepage", "850"});
  EXPECT_EQ(kinds.reading.as, ReadAs::cp437);
  EXPECT_EQ(kinds.reading.codepage, CodePage::cp850);
  EXPECT_FALSE(kinds.reading.modern);
  EXPECT_FALSE(kinds.unix_text);
  // The same word --utf8 sets a different field for each command: the input's encoding for
  // to-wordstar, the output's for from-wordstar.
  const BatchCommand in = conversion({"to-wordstar", "--utf8"});
  EXPECT_TRUE(in.utf8);
  EXPECT_FALSE(in.reading.utf8);
}

// Messages are compared whole, so a change of wording in the parser has to be made here too. An
// option is named as the user typed it: "-j1025" is reported as -j and "--jobs" as --jobs. A short
// option that belongs to another command gets its long name in brackets as well.
TEST(BatchGrammar, EveryUsageErrorIsOneLine) {
  const struct {
    Args args;
    // The expected text without the "usage error: " that parsed puts in front. In the last rows a
    // byte that is not to be echoed appears as one question mark; the two bytes C2 9B form a
    // single character, so they too give just one.
    std::string problem;
  } cases[] = {
      {{}, "no command"},
      {{"convert"}, "unknown command 'convert'"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-s", "A.WS"}, "'-s' comes after a command: kestra COMMAND -s ..."},
      {{"--jobs=4", "from-wordstar"}, "'--jobs=4' comes after a command: kestra COMMAND --jobs=4 ..."},
      {{"from-wordstar", "--strip"}, "unknown option '--strip'"},
      {{"from-wordstar", "--bogus=1"}, "unknown option '--bogus'"},
      {{"from-wordstar", "-x"}, "unknown option '-x'"},
      {{"from-wordstar", "-sdx"}, "unknown option '-x' in '-sdx'"},
      {{"from-wordstar", "--quiet=yes"}, "--quiet takes no value"},
      {{"from-wordstar", "--help=all"}, "--help takes no value"},
      // Options of another command.
      {{"to-wordstar", "--unix"}, "--unix is an option of from-wordstar, not of to-wordstar"},
      {{"to-wordstar", "-s"},
       "-s (--strip-soft-returns) is an option of from-wordstar, not of to-wordstar"},
      {{"to-wordstar", "-qd"},
       "-d (--strip-dot-commands) is an option of from-wordstar, not of to-wordstar"},
      {{"to-wordstar", "--modern"}, "--modern is an option of from-wordstar, not of to-wordstar"},
      {{"to-wordstar", "--force"}, "--force is an option of from-wordstar, not of to-wordstar"},
      {{"from-wordstar", "--lf"}, "--lf is an option of to-wordstar, not of from-wordstar"},
      {{"from-wordstar", "--json"}, "--json is an option of info, not of from-wordstar"},
      {{"info", "-t", "d", "a"},
       "-t (--output-dir) is an option of to-wordstar and from-wordstar, not of info"},
      {{"info", "--utf8", "a"}, "--utf8 is an option of to-wordstar and from-wordstar, not of info"},
      {{"info", "-q", "a"}, "-q (--quiet) is an option of to-wordstar and from-wordstar, not of info"},
      // Values.
      {{"from-wordstar", "--jobs", "0", "-t", "d", "a"},
       "--jobs wants a whole number from 1 to 1024, not '0'"},
      {{"from-wordstar", "-j1025"}, "-j wants a whole number from 1 to 1024, not '1025'"},
      {{"from-wordstar", "-j", "-4"}, "-j wants a whole number from 1 to 1024, not '-4'"},
      {{"from-wordstar", "--jobs="}, "--jobs wants a whole number from 1 to 1024, not ''"},
      {{"from-wordstar", "a", "--jobs"}, "--jobs needs a number"},
      {{"from-wordstar", "-sj"}, "-j needs a number"},
      {{"from-wordstar", "a", "-t"}, "-t needs a directory"},
      {{"from-wordstar", "--output-dir="}, "--output-dir needs a directory"},
      {{"from-wordstar", "-o", ""}, "-o needs a file name"},
      {{"from-wordstar", "--files-from=", "-t", "d"}, "--files-from needs a file name"},
      {{"from-wordstar", "--suffix"}, "--suffix needs an extension"},
      {{"from-wordstar", "--utf8", "--as"}, "--as needs ws4, ws5, cp437 or utf8"},
      {{"from-wordstar", "--utf8", "--codepage"}, "--codepage needs 437 or 850"},
      {{"from-wordstar", "--suffix", "txt", "-t", "d", "a"},
       "--suffix wants an extension that begins with a dot, as .txt, not 'txt'"},
      {{"from-wordstar", "--suffix=.", "-t", "d", "a"},
       "--suffix wants an extension that begins with a dot, as .txt, not '.'"},
      {{"from-wordstar", "--suffix=./x", "-t", "d", "a"},
       "--suffix wants an extension that begins with a dot, as .txt, not './x'"},
      {{"from-wordstar", "--utf8", "--codepage", "1252"}, "--codepage wants 437 or 850, not '1252'"},
      {{"from-wordstar", "--utf8", "--as", "ws7"},
       "--as wants ws4, ws5, cp437 or utf8, not 'ws7'"},
      // Twice.
      {{"from-wordstar", "-t", "d", "--output-dir", "e", "a"}, "--output-dir given twice"},
      {{"from-wordstar", "-j2", "-j", "3"}, "-j given twice"},
      {{"from-wordstar", "-o", "x", "-o", "y"}, "-o given twice"},
      {{"from-wordstar", "--utf8", "--as=ws4", "--as=ws5"}, "--as given twice"},
      // Combinations.
      {{"from-wordstar", "-o", "x", "-t", "d", "a"},
       "-o FILE names one output and --output-dir DIR a directory for many: give one"},
      {{"from-wordstar", "-r", "arch"},
       "-r (--recursive) needs --output-dir DIR to mirror the directories in"},
      {{"from-wordstar", "--files-from", "list"},
       "--files-from needs --output-dir DIR for the outputs"},
      {{"from-wordstar", "-0", "-t", "d", "a"}, "-0 (--null) is for the names of --files-from LIST"},
      {{"from-wordstar", "--suffix", ".txt", "a", "b"},
       "--suffix names the outputs in --output-dir DIR; an OUTPUT has its name"},
      {{"from-wordstar", "--as", "ws5", "a"},
       "--as is for --utf8: give it too (--modern and --markdown imply it)"},
      {{"from-wordstar", "--codepage", "437", "a"},
       "--codepage is for --utf8: give it too (--modern and --markdown imply it)"},
      {{"from-wordstar", "-s", "--comments", "a"},
       "--comments is for --utf8: give it too (--modern and --markdown imply it)"},
      // Paths.
      {{"to-wordstar", "a", "b", "c"},
       "more than one INPUT and OUTPUT ('c'); for many files use --output-dir DIR"},
      {{"to-wordstar", "a", "b", "-o", "c"},
       "-o FILE is the one OUTPUT: give at most one INPUT with it (not 'b')"},
      {{"from-wordstar", "-t", "d"}, "--output-dir needs at least one FILE"},
      {{"from-wordstar", "-t", "d", "a", "-"},
       "standard input (-) has no file name to give its result under --output-dir"},
      {{"info"}, "info needs at least one FILE"},
      {{"info", "-", "a", "-"}, "standard input (-) given twice"},
      // What a terminal would obey is never echoed.
      {{"from-wordstar", "--x\x1b[2J"}, "unknown option '--x?[2J'"},
      {{"from-wordstar", "-\x07"}, "unknown option '-?'"},
      {{"to-wordstar", "a", "b", "c\xc2\x9b"},
       "more than one INPUT and OUTPUT ('c?'); for many files use --output-dir DIR"},
      {{"from-wordstar", "-j", "\xff" "2"}, "-j wants a whole number from 1 to 1024, not '?2'"},
  };
  // Arguments that are wrongly accepted fail here as well, because problem then returns a
  // description of the command instead of a message.
  for (const auto& k : cases) EXPECT_EQ(problem(k.args), k.problem) << testing::PrintToString(k.args);
}

// Several rows would be usage errors without the help flag: three paths for to-wordstar, or -r
// with no output directory. Help is still returned, so those checks on the whole command must not
// come before it.
TEST(BatchGrammar, HelpNamesItsCommandAndWinsOverMissingPaths) {
  const struct {
    Args args;
    HelpTopic topic;
  } cases[] = {
      {{"--help"}, HelpTopic::all},
      {{"-h"}, HelpTopic::all},
      {{"to-wordstar", "--help"}, HelpTopic::to_wordstar},
      {{"to-wordstar", "a", "b", "c", "-h"}, HelpTopic::to_wordstar},
      {{"from-wordstar", "-sh"}, HelpTopic::from_wordstar},
      {{"from-wordstar", "-r", "--help"}, HelpTopic::from_wordstar},
      {{"info", "--help"}, HelpTopic::info},
      {{"info", "-h"}, HelpTopic::info},
  };
  for (const auto& k : cases) {
    const CommandLine line = parse_command_line(k.args);
    // Fatal, because std::get on the next line would throw if the variant held something else.
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(line)) << testing::PrintToString(k.args);
    EXPECT_EQ(std::get<HelpRequest>(line).topic, k.topic) << testing::PrintToString(k.args);
  }
  // In order, as getopt: a mistake before --help is still a mistake, and
  // after "--" it is a name.
  EXPECT_EQ(problem({"from-wordstar", "--bogus", "--help"}), "unknown option '--bogus'");
  // After "--" the word is the input's name, and the missing output is filled in with "-" as
  // usual.
  EXPECT_EQ(conversion({"from-wordstar", "--", "--help"}).paths, (std::vector<std::string>{"--help", "-"}));
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(parse_command_line({"--version"})));
}

// info has no output, so its paths are all inputs and no "-" is added. Options may follow a file
// name; in the last row the first --json sets the flag and the second, after "--", is a file.
TEST(BatchGrammar, InfoTakesFilesAndJson) {
  const struct {
    Args args;
    bool json;
    std::vector<std::string> paths;
  } cases[] = {
      {{"info", "A.WS"}, false, {"A.WS"}},
      {{"info", "--json", "A.WS", "-", "B.WS"}, true, {"A.WS", "-", "B.WS"}},
      {{"info", "A.WS", "--json", "--", "--json"}, true, {"A.WS", "--json"}},
  };
  for (const auto& k : cases) {
    const CommandLine line = parse_command_line(k.args);
    ASSERT_TRUE(std::holds_alternative<InfoCommand>(line)) << testing::PrintToString(k.args);
    EXPECT_EQ(std::get<InfoCommand>(line).json, k.json);
    EXPECT_EQ(std::get<InfoCommand>(line).paths, k.paths);
  }
}

// The run takes every form the grammar takes.
TEST(BatchGrammar, TodaysRunTakesEveryForm) {
  // These go through parse_command, not the parse_command_line used above, and check just that a
  // conversion comes back. The values the options set are covered by the earlier tests.
  const struct {
    Args args;
  } cases[] = {
      {{"from-wordstar", "--markdown", "a"}},
      {{"from-wordstar", "--modern", "--markdown", "a"}},
      {{"from-wordstar", "--modern", "a"}},
      {{"from-wordstar", "--modern", "--utf8", "-i", "-t", "d", "a"}},
      {{"from-wordstar", "--utf8", "a"}},
      {{"from-wordstar", "--utf8", "--codepage", "850", "--comments", "--as", "ws5", "a"}},
      {{"from-wordstar", "--utf8", "--force", "-t", "d", "a"}},
      {{"from-wordstar", "-sdiu", "-q", "-j2", "-o", "b", "a"}},
      {{"from-wordstar"}},
      {{"to-wordstar", "--lf", "--utf8", "-t", "d", "a"}},
      {{"from-wordstar", "-vq", "a"}},
      {{"from-wordstar", "-v", "a"}},
      {{"from-wordstar", "--force", "a", "b"}},
      {{"from-wordstar", "-r", "-t", "d", "a"}},
      {{"from-wordstar", "--files-from", "l", "-0", "-t", "d"}},
      {{"from-wordstar", "--suffix", ".txt", "-t", "d", "a"}},
      {{"from-wordstar", "-p", "a"}},
      {{"from-wordstar", "-n", "a", "b"}},
      {{"to-wordstar", "--dry-run", "a", "b"}},
  };
  for (const auto& k : cases) {
    const ParsedCommand p = parse_command(k.args);
    EXPECT_TRUE(std::holds_alternative<BatchCommand>(p)) << testing::PrintToString(k.args);
  }
  // Help and info must come through parse_command unchanged too. If the topic check got another
  // alternative, std::get would throw, which googletest reports as a failure of this test.
  EXPECT_EQ(std::get<HelpRequest>(parse_command({"info", "--help"})).topic, HelpTopic::info);
  const ParsedCommand info = parse_command({"info", "--json", "a", "-"});
  ASSERT_TRUE(std::holds_alternative<InfoCommand>(info));
  EXPECT_EQ(std::get<InfoCommand>(info).paths, (std::vector<std::string>{"a", "-"}));
}

}  // namespace
}  // namespace kestra
