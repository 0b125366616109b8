#pragma once
// The command line taken apart: which conversion, under which answers, on
// which files. Parsing is a pure function so that every form and every
// mistake can be tested without running anything.
//
// The grammar is getopt's: short flags combine (-sdi), a short option's
// value may follow it or be the next argument (-j4, -j 4, -sdt DIR), a
// long option's value follows "=" or is the next argument, options may
// come after the paths, and "--" ends them.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "from_wordstar/code_page.h"
#include "from_wordstar/neuter.h"

namespace kestra {

enum class Direction { to_wordstar, from_wordstar };

// What a file is read as under from-wordstar --utf8: what detection finds,
// or the kind --as names.
enum class ReadAs { detected, ws4, ws5, cp437, utf8 };

// from-wordstar for today's tools: UTF-8 text, the document read by its
// kind. Unset, the classic conversion runs.
struct TodayReading {
  bool utf8 = false;  // --utf8; --modern and --markdown imply it
  CodePage codepage = CodePage::cp437;
  bool comments = false;
  ReadAs as = ReadAs::detected;
  bool modern = false;  // --modern; --markdown implies it
  bool markdown = false;
};

// Which files a run takes, how their outputs are named and what becomes
// of an output that exists.
struct FileChoices {
  bool recursive = false;              // directories among the inputs are walked
  std::optional<std::string> suffix;   // ".txt": replaces each input's last extension
  bool preserve = false;               // outputs get their inputs' modification times
  bool no_clobber = false;             // an existing output is kept
  bool force = false;                  // a WordStar OUTPUT replaced, binary data converted
  bool dry_run = false;                // say what would be done, do nothing
  std::optional<std::string> files_from;  // a list of inputs; "-" is standard input
  bool nul_separated = false;          // the list's names end in NUL, not LF
};

struct BatchCommand {
  Direction direction = Direction::to_wordstar;
  // from-wordstar: the three answers, and LF text with nothing after it.
  // --modern sets all of these but identify_codes.
  NeuterOptions neuter;
  bool unix_text = false;
  // to-wordstar: a lone LF ends a line; the input is UTF-8.
  bool lf_ends_line = false;
  bool utf8 = false;
  // Set: every path is an input whose result goes to this directory.
  // Unset: the paths are INPUT and OUTPUT, always two ("-" stands for one
  // left out, and -o FILE is the OUTPUT).
  std::optional<std::string> output_dir;
  std::vector<std::string> paths;
  unsigned jobs = 0;  // 0: one per core
  // At most one of them: the later of -q and -v wins, as with GNU tools.
  bool quiet = false;
  bool verbose = false;
  TodayReading reading;
  FileChoices files;
};

// kestra info [--json] FILE...
struct InfoCommand {
  bool json = false;
  std::vector<std::string> paths;  // at least one; "-" at most once
};

enum class HelpTopic { all, to_wordstar, from_wordstar, info };

struct HelpRequest {
  HelpTopic topic = HelpTopic::all;
};
struct VersionRequest {};

// What is wrong with the command line, as one line without "kestra: ".
// Arguments in it are shown printable.
struct UsageError {
  std::string problem;
};

// Everything the command line can say.
using CommandLine =
    std::variant<BatchCommand, InfoCommand, HelpRequest, VersionRequest, UsageError>;

// `args` are the arguments after the program's name.
CommandLine parse_command_line(const std::vector<std::string>& args);

// What today's run does: the command line. Should the grammar ever take
// an option before the run does, the run refuses it here as a usage error
// ("--x is not yet available"), so that no option is taken and then
// silently ignored.
using ParsedCommand =
    std::variant<BatchCommand, InfoCommand, HelpRequest, VersionRequest, UsageError>;
ParsedCommand parse_command(const std::vector<std::string>& args);

}  // namespace kestra
