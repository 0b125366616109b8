#pragma once
// The command line taken apart: which conversion, under which answers, on
// which files. Parsing is a pure function so that every form and every
// mistake can be tested without running anything.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "from_wordstar/neuter.h"

namespace kestra {

enum class Direction { to_wordstar, from_wordstar };

struct BatchCommand {
  Direction direction = Direction::to_wordstar;
  // from-wordstar: the three answers, and LF text with nothing after it.
  NeuterOptions neuter;
  bool unix_text = false;
  // to-wordstar: a lone LF ends a line; the input is UTF-8.
  bool lf_ends_line = false;
  bool utf8 = false;
  // Set: every path is an input whose result goes to this directory.
  // Unset: the paths are INPUT and OUTPUT.
  std::optional<std::string> output_dir;
  std::vector<std::string> paths;
  unsigned jobs = 0;  // 0: one per core
  bool quiet = false;
};

struct HelpRequest {};
struct VersionRequest {};

// What is wrong with the command line, as one line without "kestra: ".
struct UsageError {
  std::string problem;
};

using ParsedCommand = std::variant<BatchCommand, HelpRequest, VersionRequest, UsageError>;

// `args` are the arguments after the program's name.
ParsedCommand parse_command(const std::vector<std::string>& args);

}  // namespace kestra
