#include "batch/command.h"

#include <charconv>

#include "batch/shown.h"

namespace kestra {
namespace {

constexpr unsigned MaxJobs = 1024;

struct Flag {
  std::string_view name;
  Direction direction;
  bool BatchCommand::*field;
};

// The answers of the questions, and the forms for today's tools.
constexpr Flag DirectionFlags[] = {
    {"--lf", Direction::to_wordstar, &BatchCommand::lf_ends_line},
    {"--utf8", Direction::to_wordstar, &BatchCommand::utf8},
    {"--unix", Direction::from_wordstar, &BatchCommand::unix_text},
};

constexpr std::string_view command_name(Direction d) {
  return d == Direction::to_wordstar ? "to-wordstar" : "from-wordstar";
}

bool set_neuter_flag(std::string_view arg, NeuterOptions& o) {
  if (arg == "--strip-soft-returns") o.strip_soft_returns = true;
  else if (arg == "--strip-dot-commands") o.strip_dot_commands = true;
  else if (arg == "--identify-codes") o.identify_codes = true;
  else return false;
  return true;
}

std::optional<unsigned> parse_jobs(std::string_view text) {
  unsigned n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > MaxJobs)
    return std::nullopt;
  return n;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  ParsedCommand run() {
    if (args_.empty()) return UsageError{"no command"};
    const std::string_view first = args_[0];
    if (first == "--help" || first == "-h") return HelpRequest{};
    if (first == "--version") return VersionRequest{};
    if (first == "to-wordstar") {
      command_.direction = Direction::to_wordstar;
    } else if (first == "from-wordstar") {
      command_.direction = Direction::from_wordstar;
    } else if (first.size() > 1 && first[0] == '-') {
      return UsageError{"unknown option '" + shown_text(first) + "'"};
    } else {
      return UsageError{"unknown command '" + shown_text(first) + "'"};
    }

    bool names_only = false;
    for (next_ = 1; next_ < args_.size(); ++next_) {
      const std::string_view arg = args_[next_];
      if (names_only || arg == "-" || arg.empty() || arg[0] != '-') {
        command_.paths.emplace_back(arg);
      } else if (arg == "--") {
        names_only = true;
      } else if (arg == "--help" || arg == "-h") {
        return HelpRequest{};
      } else if (auto problem = option(arg)) {
        return UsageError{*problem};
      }
    }
    if (auto problem = check_paths()) return UsageError{*problem};
    return command_;
  }

 private:
  // Takes one option; the problem with it, if any.
  std::optional<std::string> option(std::string_view arg) {
    const std::string_view command = command_name(command_.direction);
    if (arg == "--quiet") {
      command_.quiet = true;
      return std::nullopt;
    }
    if (arg == "--output-dir" || arg.starts_with("--output-dir=")) {
      if (command_.output_dir) return "--output-dir given twice";
      const auto dir = value(arg, "--output-dir");
      if (!dir || dir->empty()) return "--output-dir needs a directory";
      command_.output_dir = *dir;
      return std::nullopt;
    }
    if (arg == "--jobs" || arg.starts_with("--jobs=")) {
      if (command_.jobs != 0) return "--jobs given twice";
      const auto text = value(arg, "--jobs");
      if (!text) return "--jobs needs a number";
      const auto jobs = parse_jobs(*text);
      if (!jobs)
        return "--jobs wants a whole number from 1 to " + std::to_string(MaxJobs) + ", not '" +
               shown_text(*text) + "'";
      command_.jobs = *jobs;
      return std::nullopt;
    }
    NeuterOptions answers;
    if (set_neuter_flag(arg, answers)) {
      if (command_.direction != Direction::from_wordstar)
        return shown_text(arg) + " is an option of from-wordstar, not of " + std::string(command);
      set_neuter_flag(arg, command_.neuter);
      return std::nullopt;
    }
    for (const Flag& flag : DirectionFlags) {
      if (arg != flag.name) continue;
      if (command_.direction != flag.direction)
        return shown_text(arg) + " is an option of " + std::string(command_name(flag.direction)) +
               ", not of " + std::string(command);
      command_.*flag.field = true;
      return std::nullopt;
    }
    return "unknown option '" + shown_text(arg) + "'";
  }

  // The value of "--name=value" or of "--name value".
  std::optional<std::string> value(std::string_view arg, std::string_view name) {
    if (arg.size() > name.size()) return std::string(arg.substr(name.size() + 1));
    if (next_ + 1 >= args_.size()) return std::nullopt;
    return args_[++next_];
  }

  std::optional<std::string> check_paths() const {
    const std::vector<std::string>& paths = command_.paths;
    if (command_.output_dir) {
      if (paths.empty()) return "--output-dir needs at least one FILE";
      for (const std::string& path : paths)
        if (path == "-")
          return "standard input (-) has no file name to give its result under --output-dir";
      return std::nullopt;
    }
    if (paths.empty()) return "missing INPUT and OUTPUT";
    if (paths.size() == 1) return "missing OUTPUT after '" + shown_text(paths[0]) + "'";
    if (paths.size() > 2)
      return "more than one INPUT and OUTPUT ('" + shown_text(paths[2]) +
             "'); for many files use --output-dir DIR";
    return std::nullopt;
  }

  const std::vector<std::string>& args_;
  std::size_t next_ = 0;
  BatchCommand command_;
};

}  // namespace

ParsedCommand parse_command(const std::vector<std::string>& args) { return Parser(args).run(); }

}  // namespace kestra
