/*
 * Turns the argument list into one variant value: a filled command, a help or version request, or
 * a usage error that holds the first problem met. The first word fixes the command; the words
 * after it are then walked once, options being looked up in the option table and applied to the
 * result at once, the others gathered as paths. Helpers hand a problem back as an optional string,
 * where empty means success, and the walk stops at the first one. Rules that span several options,
 * and the layout of the paths, wait until the walk is over, since options may come in any order.
 */
#include "batch/command.h"

#include <array>
#include <charconv>

#include "batch/option_table.h"
#include "batch/shown.h"

namespace kestra {
namespace {

constexpr unsigned MaxJobs = 1024;
// Sizes given_, which is indexed by the key's numeric value. This holds only while json is the
// last enumerator of OptionKey: a key added after it would index past the end.
constexpr std::size_t OptionCount = static_cast<std::size_t>(OptionKey::json) + 1;

std::string quoted(std::string_view text) { return "'" + shown_text(text) + "'"; }

// from_chars takes no leading space and no sign, and reports an empty text or an overflow through
// ec. The test of end refuses trailing bytes: "4x" parses 4 but stops one byte short. Zero is
// refused because in BatchCommand 0 means one job per core.
std::optional<unsigned> parse_jobs(std::string_view text) {
  unsigned n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > MaxJobs)
    return std::nullopt;
  return n;
}

// ReadAs::detected has no word here: it is what holds when the option is left out.
std::optional<ReadAs> parse_kind(std::string_view text) {
  if (text == "ws4") return ReadAs::ws4;
  if (text == "ws5") return ReadAs::ws5;
  if (text == "cp437") return ReadAs::cp437;
  if (text == "utf8") return ReadAs::utf8;
  return std::nullopt;
}

// A suffix stands for an extension: a dot and at least one more byte, and
// no "/", which would put the output somewhere else.
bool good_suffix(std::string_view text) {
  // The last test refuses names made of dots alone: ".." is long enough and starts with a dot, yet
  // names no extension.
  return text.size() >= 2 && text[0] == '.' && text.find('/') == std::string_view::npos &&
         text.find_first_not_of('.') != std::string_view::npos;
}

// Good for one run: finishing moves paths_ out, and the other fields keep what the walk left in
// them.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args) {}

  CommandLine run() {
    if (args_.empty()) return UsageError{"no command"};
    const std::string_view first = args_[0];
    // These count here only as the very first word, and whatever follows them is not looked at.
    if (first == "--help" || first == "-h") return HelpRequest{};
    if (first == "--version") return VersionRequest{};
    if (first == "to-wordstar") {
      command_ = ToWordStar;
      batch_.direction = Direction::to_wordstar;
    } else if (first == "from-wordstar") {
      command_ = FromWordStar;
      batch_.direction = Direction::from_wordstar;
    } else if (first == "info") {
      command_ = Info;
    } else if (first.size() > 1 && first[0] == '-') {
      if (known_option(first))
        return UsageError{quoted(first) + " comes after a command: kestra COMMAND " +
                          shown_text(first) + " ..."};
      return UsageError{"unknown option " + quoted(option_name(first))};
    } else {
      return UsageError{"unknown command " + quoted(first)};
    }

    bool names_only = false;
    // next_ is a member so that an option can take the following argument by advancing it. With
    // "to-wordstar -j 4 a", the step at index 1 moves next_ to 2 and the loop goes on at 3.
    for (next_ = 1; next_ < args_.size(); ++next_) {
      const std::string_view arg = args_[next_];
      std::optional<std::string> problem;
      // An empty argument is a path, and has to be caught before arg[0] is read.
      if (names_only || arg == "-" || arg.empty() || arg[0] != '-') {
        paths_.emplace_back(arg);
      } else if (arg == "--") {
        names_only = true;
      } else if (arg.starts_with("--")) {
        problem = long_option(arg);
      } else {
        problem = short_options(arg);
      }
      // The problem goes first, so a mistake before a help option is reported, while anything
      // after that option is never read. Help also skips the checks on combinations and paths.
      if (problem) return UsageError{*problem};
      if (help_) return HelpRequest{topic()};
    }
    if (command_ == Info) return finish_info();
    return finish_conversion();
  }

 private:
  // "--name=value" gives "--name"; without "=", find returns npos and substr keeps the whole word.
  // A short word is cut to its first flag, "-sdi" to "-s".
  static std::string_view option_name(std::string_view arg) {
    return arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
  }

  // A short word must have at least two bytes, as arg[1] is read.
  static bool known_option(std::string_view arg) {
    return arg.starts_with("--") ? find_long_option(option_name(arg)) != nullptr
                                 : find_short_option(arg[1]) != nullptr;
  }

  HelpTopic topic() const {
    switch (command_) {
      case ToWordStar: return HelpTopic::to_wordstar;
      case FromWordStar: return HelpTopic::from_wordstar;
      case Info: return HelpTopic::info;
    }
    return HelpTopic::all;
  }

  // "--name", "--name=value" or "--name value".
  std::optional<std::string> long_option(std::string_view arg) {
    const std::string_view name = option_name(arg);
    const OptionRow* row = find_long_option(name);
    if (row == nullptr) return "unknown option " + quoted(name);
    if (auto problem = belongs(*row, name)) return problem;
    if (row->value_name.empty()) {
      // The sizes differ exactly when the word has an "=", so a flag is refused even with nothing
      // after it.
      if (name.size() != arg.size()) return std::string(name) + " takes no value";
      return apply(*row, name, {});
    }
    // For "--suffix=.txt" the name has 8 bytes and the value starts at 9. An empty value is passed
    // on as it is; apply decides whether it will do.
    if (name.size() != arg.size()) return apply(*row, name, arg.substr(name.size() + 1));
    if (next_ + 1 >= args_.size()) return needs_value(*row, name);
    // The next argument is the value whatever it looks like, even "--" or another option.
    return apply(*row, name, args_[++next_]);
  }

  // "-sdi", "-j4", "-j 4", "-sdtDIR", "-sdt DIR": flags, up to one option
  // with a value, which takes the rest of the word or the next argument.
  std::optional<std::string> short_options(std::string_view arg) {
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const std::string name = {'-', arg[i]};
      const OptionRow* row = find_short_option(arg[i]);
      if (row == nullptr) {
        std::string problem = "unknown option " + quoted(name);
        if (arg.size() > 2) problem += " in " + quoted(arg);
        return problem;
      }
      if (auto problem = belongs(*row, name)) return problem;
      if (row->value_name.empty()) {
        if (auto problem = apply(*row, name, {})) return problem;
        // Help ends the word here, so a later unknown letter in it is not reported.
        if (help_) return std::nullopt;
        continue;
      }
      // The rest of the word is taken untouched: "-j=4" gives the value "=4", which parse_jobs
      // refuses.
      if (i + 1 < arg.size()) return apply(*row, name, arg.substr(i + 1));
      if (next_ + 1 >= args_.size()) return needs_value(*row, name);
      return apply(*row, name, args_[++next_]);
    }
    return std::nullopt;
  }

  // Whether the option is one of this command's.
  std::optional<std::string> belongs(const OptionRow& row, std::string_view name) const {
    // row.commands is a mask of the commands that take the option, and command_ holds a single bit
    // of it.
    if ((row.commands & command_) != 0) return std::nullopt;
    return shown_text(shown(row, name)) + " is an option of " +
           commands_text(row.commands) + ", not of " +
           std::string(command_word(static_cast<CommandBit>(command_)));
  }

  // "-s (--strip-soft-returns)" for a short name; a long one as it is.
  static std::string shown(const OptionRow& row, std::string_view name) {
    if (name.starts_with("--")) return std::string(name);
    return std::string(name) + " (" + std::string(row.name) + ")";
  }

  static std::string needs_value(const OptionRow& row, std::string_view name) {
    return std::string(name) + " needs " + std::string(row.value_name);
  }

  // The problem with an option given a second time, if it takes a value.
  std::optional<std::string> once(const OptionRow& row, std::string_view name) {
    // Marked by key, not by spelling, so a short and a long form of one option count as the same.
    const auto at = static_cast<std::size_t>(row.key);
    if (given_[at]) return std::string(name) + " given twice";
    given_[at] = true;
    return std::nullopt;
  }

  // Stores one option's effect, after its row was found and belongs let it through. Flags may be
  // repeated; an option with a value is marked as given before the value is checked.
  std::optional<std::string> apply(const OptionRow& row, std::string_view name,
                                   std::string_view value) {
    if (!row.value_name.empty()) {
      if (auto problem = once(row, name)) return problem;
    }
    const auto wants = [&](std::string_view what) {
      return std::string(name) + " wants " + std::string(what) + ", not " + quoted(value);
    };
    FileChoices& files = batch_.files;
    TodayReading& reading = batch_.reading;
    switch (row.key) {
      case OptionKey::help: help_ = true; break;
      // Each of the two clears the other, which makes the later one win.
      case OptionKey::quiet: batch_.quiet = true, batch_.verbose = false; break;
      case OptionKey::verbose: batch_.verbose = true, batch_.quiet = false; break;
      case OptionKey::jobs: {
        const auto jobs = parse_jobs(value);
        if (!jobs) return wants("a whole number from 1 to " + std::to_string(MaxJobs));
        batch_.jobs = *jobs;
        break;
      }
      case OptionKey::output:
        // An empty value gets this far from "--name=" or from an empty next argument, and is
        // answered as if it were missing.
        if (value.empty()) return needs_value(row, name);
        output_ = std::string(value);
        break;
      case OptionKey::output_dir:
        if (value.empty()) return needs_value(row, name);
        batch_.output_dir = std::string(value);
        break;
      case OptionKey::files_from:
        if (value.empty()) return needs_value(row, name);
        files.files_from = std::string(value);
        break;
      case OptionKey::suffix:
        if (!good_suffix(value)) return wants("an extension that begins with a dot, as .txt");
        files.suffix = std::string(value);
        break;
      case OptionKey::recursive: files.recursive = true; break;
      case OptionKey::nul_separated: files.nul_separated = true; break;
      case OptionKey::preserve: files.preserve = true; break;
      case OptionKey::no_clobber: files.no_clobber = true; break;
      case OptionKey::force: files.force = true; break;
      case OptionKey::dry_run: files.dry_run = true; break;
      case OptionKey::lf: batch_.lf_ends_line = true; break;
      case OptionKey::utf8:
        // One option with two homes: for to-wordstar it describes the input, otherwise it selects
        // the reading for today's tools.
        if (command_ == ToWordStar) batch_.utf8 = true;
        else reading.utf8 = true;
        break;
      case OptionKey::strip_soft_returns: batch_.neuter.strip_soft_returns = true; break;
      case OptionKey::strip_dot_commands: batch_.neuter.strip_dot_commands = true; break;
      case OptionKey::identify_codes: batch_.neuter.identify_codes = true; break;
      case OptionKey::unix_text: batch_.unix_text = true; break;
      case OptionKey::codepage:
        if (value == "437") reading.codepage = CodePage::cp437;
        else if (value == "850") reading.codepage = CodePage::cp850;
        else return wants("437 or 850");
        break;
      case OptionKey::comments: reading.comments = true; break;
      case OptionKey::read_as: {
        const auto kind = parse_kind(value);
        if (!kind) return wants("ws4, ws5, cp437 or utf8");
        reading.as = *kind;
        break;
      }
      case OptionKey::modern: reading.modern = true; break;
      case OptionKey::markdown: reading.markdown = true; break;
      case OptionKey::json: info_.json = true; break;
    }
    return std::nullopt;
  }

  bool given(OptionKey key) const { return given_[static_cast<std::size_t>(key)]; }

  CommandLine finish_info() {
    // Only paths count here, and "-" is one of them: standard input has to be asked for by name.
    if (paths_.empty()) return UsageError{"info needs at least one FILE"};
    bool standard_input = false;
    for (const std::string& path : paths_) {
      if (path != "-") continue;
      if (standard_input) return UsageError{"standard input (-) given twice"};
      standard_input = true;
    }
    info_.paths = std::move(paths_);
    return info_;
  }

  CommandLine finish_conversion() {
    TodayReading& reading = batch_.reading;
    // --markdown is --modern with emphasis, and --modern is the classic
    // flags for today's text read by its kind.
    if (reading.markdown) reading.modern = true;
    // Done before check_combinations, so that "--modern --codepage 850" finds utf8 already set and
    // passes.
    if (reading.modern) {
      reading.utf8 = true;
      batch_.unix_text = true;
      batch_.neuter.strip_soft_returns = true;
      batch_.neuter.strip_dot_commands = true;
    }
    if (auto problem = check_combinations()) return UsageError{*problem};
    if (auto problem = take_paths()) return UsageError{*problem};
    return batch_;
  }

  std::optional<std::string> check_combinations() const {
    const FileChoices& files = batch_.files;
    if (output_ && batch_.output_dir)
      return "-o FILE names one output and --output-dir DIR a directory for many: give one";
    if (files.recursive && !batch_.output_dir)
      return "-r (--recursive) needs --output-dir DIR to mirror the directories in";
    if (files.files_from && !batch_.output_dir)
      return "--files-from needs --output-dir DIR for the outputs";
    if (files.nul_separated && !files.files_from)
      return "-0 (--null) is for the names of --files-from LIST";
    if (files.suffix && !batch_.output_dir)
      return "--suffix names the outputs in --output-dir DIR; an OUTPUT has its name";
    if (!batch_.reading.utf8) {
      for (const OptionKey key : {OptionKey::codepage, OptionKey::comments, OptionKey::read_as}) {
        // given() knows only options with a value, so the comments flag is read from its field.
        // For the others the field would not do: "--codepage 437" stores the default and would go
        // unnoticed.
        const bool set = key == OptionKey::comments ? batch_.reading.comments : given(key);
        if (set)
          return std::string(name_of(key)) +
                 " is for --utf8: give it too (--modern and --markdown imply it)";
      }
    }
    return std::nullopt;
  }

  static std::string_view name_of(OptionKey key) {
    for (const OptionRow& row : option_table())
      if (row.key == key) return row.name;
    return "";
  }

  // The paths as the run takes them: inputs for a directory, else INPUT
  // and OUTPUT, "-" for each one left out.
  std::optional<std::string> take_paths() {
    // With a directory, the paths may be empty if a list names the inputs.
    if (batch_.output_dir) {
      if (paths_.empty() && !batch_.files.files_from) return "--output-dir needs at least one FILE";
      for (const std::string& path : paths_)
        if (path == "-")
          return "standard input (-) has no file name to give its result under --output-dir";
    } else if (output_) {
      if (paths_.size() > 1)
        return "-o FILE is the one OUTPUT: give at most one INPUT with it (not " +
               quoted(paths_[1]) + ")";
      // The order is INPUT, then OUTPUT: "-o out.txt" alone gives "-" and "out.txt", and "-o
      // out.txt in.txt" gives "in.txt" and "out.txt".
      if (paths_.empty()) paths_.push_back("-");
      paths_.push_back(*output_);
    } else {
      // Padding runs from the end, so one path is the INPUT and its OUTPUT becomes "-"; no path at
      // all gives "-" twice.
      if (paths_.size() > 2)
        return "more than one INPUT and OUTPUT (" + quoted(paths_[2]) +
               "); for many files use --output-dir DIR";
      while (paths_.size() < 2) paths_.push_back("-");
    }
    batch_.paths = std::move(paths_);
    return std::nullopt;
  }

  // Held by reference, and the views taken during the walk point into it, so the list must outlive
  // the parser.
  const std::vector<std::string>& args_;
  // Index of the argument in hand; after an option took its value from the next argument, the
  // index of that value.
  std::size_t next_ = 0;
  unsigned command_ = ToWordStar;
  // Set by apply and polled by short_options and run, which stop on it.
  bool help_ = false;
  std::array<bool, OptionCount> given_{};
  std::vector<std::string> paths_;
  // Kept apart from paths_ until take_paths, because INPUT may come after -o on the line.
  std::optional<std::string> output_;
  BatchCommand batch_;
  InfoCommand info_;
};

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  return Parser(args).run();
}

// Carries each alternative over to the other variant by hand. One added to CommandLine needs a
// branch here, or the final std::get throws std::bad_variant_access.
ParsedCommand parse_command(const std::vector<std::string>& args) {
  CommandLine line = parse_command_line(args);
  if (auto* info = std::get_if<InfoCommand>(&line)) return std::move(*info);
  if (auto* batch = std::get_if<BatchCommand>(&line)) return std::move(*batch);
  if (auto* help = std::get_if<HelpRequest>(&line)) return *help;
  if (auto* version = std::get_if<VersionRequest>(&line)) return *version;
  return std::get<UsageError>(std::move(line));
}

}  // namespace kestra
