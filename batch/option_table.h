#pragma once
// Every option of the command line once: its short letter, its long name,
// whether it takes a value, and which commands know it. The parser, its
// messages and the help all go by this table.
#include <span>
#include <string>
#include <string_view>

namespace kestra {

enum class OptionKey {
  help, quiet, verbose, jobs, output, output_dir, recursive, files_from, nul_separated,
  suffix, preserve, no_clobber, force, dry_run,
  lf, utf8,
  strip_soft_returns, strip_dot_commands, identify_codes, unix_text,
  codepage, comments, read_as, modern, markdown,
  json,
};

// The commands, as bits of a set.
enum CommandBit : unsigned { ToWordStar = 1, FromWordStar = 2, Info = 4 };
inline constexpr unsigned Converters = ToWordStar | FromWordStar;

struct OptionRow {
  OptionKey key;
  char letter;                  // '\0': long form only
  std::string_view name;        // "--jobs"
  std::string_view value_name;  // "a number": the option takes a value; "": a flag
  unsigned commands;            // CommandBit set
};

std::span<const OptionRow> option_table();

// Looks up "--name" (without any "=value") or a short letter; nothing for
// an option there is no such option.
const OptionRow* find_long_option(std::string_view name);
const OptionRow* find_short_option(char letter);

std::string_view command_word(CommandBit command);

// "to-wordstar", "from-wordstar", "to-wordstar and from-wordstar": the
// commands an option belongs to, for a message.
std::string commands_text(unsigned commands);

}  // namespace kestra
