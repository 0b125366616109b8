/*
 * Holds the options as one constant table and answers questions about it. Two linear searches find
 * a row by its long name or short letter and return a pointer into the table, or null when no row
 * matches. The other functions turn a row's command bits into words for messages. Nothing here
 * changes at run time, so the pointers and the span stay valid for the whole run.
 */
#include "batch/option_table.h"

#include <bit>

namespace kestra {
namespace {

constexpr OptionRow Options[] = {
    {OptionKey::help, 'h', "--help", "", Converters | Info},
    {OptionKey::quiet, 'q', "--quiet", "", Converters},
    {OptionKey::verbose, 'v', "--verbose", "", Converters},
    {OptionKey::jobs, 'j', "--jobs", "a number", Converters},
    {OptionKey::output, 'o', "--output", "a file name", Converters},
    {OptionKey::output_dir, 't', "--output-dir", "a directory", Converters},
    {OptionKey::recursive, 'r', "--recursive", "", Converters},
    {OptionKey::files_from, '\0', "--files-from", "a file name", Converters},
    {OptionKey::nul_separated, '0', "--null", "", Converters},
    {OptionKey::suffix, '\0', "--suffix", "an extension", Converters},
    {OptionKey::preserve, 'p', "--preserve", "", Converters},
    {OptionKey::no_clobber, 'n', "--no-clobber", "", Converters},
    {OptionKey::force, '\0', "--force", "", FromWordStar},
    {OptionKey::dry_run, '\0', "--dry-run", "", Converters},
    {OptionKey::lf, '\0', "--lf", "", ToWordStar},
    // --utf8 means UTF-8 input to to-wordstar and UTF-8 output of
    // from-wordstar: the side of the conversion that is today's text.
    {OptionKey::utf8, '\0', "--utf8", "", Converters},
    {OptionKey::strip_soft_returns, 's', "--strip-soft-returns", "", FromWordStar},
    {OptionKey::strip_dot_commands, 'd', "--strip-dot-commands", "", FromWordStar},
    {OptionKey::identify_codes, 'i', "--identify-codes", "", FromWordStar},
    {OptionKey::unix_text, 'u', "--unix", "", FromWordStar},
    {OptionKey::codepage, '\0', "--codepage", "437 or 850", FromWordStar},
    {OptionKey::comments, '\0', "--comments", "", FromWordStar},
    {OptionKey::read_as, '\0', "--as", "ws4, ws5, cp437 or utf8", FromWordStar},
    {OptionKey::modern, '\0', "--modern", "", FromWordStar},
    {OptionKey::markdown, '\0', "--markdown", "", FromWordStar},
    {OptionKey::json, '\0', "--json", "", Info},
};

}  // namespace

std::span<const OptionRow> option_table() { return Options; }

// The match is exact: an abbreviation such as "--verb" finds nothing.
const OptionRow* find_long_option(std::string_view name) {
  for (const OptionRow& o : Options)
    if (o.name == name) return &o;
  return nullptr;
}

const OptionRow* find_short_option(char letter) {
  // '\0' marks a row without a short letter. Without this test, looking it up would match the
  // first such row, --files-from.
  if (letter == '\0') return nullptr;
  for (const OptionRow& o : Options)
    if (o.letter == letter) return &o;
  return nullptr;
}

// Expects a single bit: a set such as Converters (3) matches no case and gives "".
std::string_view command_word(CommandBit command) {
  switch (command) {
    case ToWordStar: return "to-wordstar";
    case FromWordStar: return "from-wordstar";
    case Info: return "info";
  }
  return "";
}

std::string commands_text(unsigned commands) {
  std::string text;
  std::size_t named = 0;
  const unsigned total = static_cast<unsigned>(std::popcount(commands));
  for (const CommandBit c : {ToWordStar, FromWordStar, Info}) {
    if ((commands & c) == 0) continue;
    // For all three commands (7) total is 3: at named 1 the test 2 == 3 fails and adds ", ", at
    // named 2 it holds, which gives "to-wordstar, from-wordstar and info".
    if (named > 0) text += named + 1 == total ? " and " : ", ";
    text += command_word(c);
    ++named;
  }
  return text;
}

}  // namespace kestra
