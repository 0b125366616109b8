/*
 * Builds output paths by working on the text of names alone, without asking the file system. An
 * input named directly is cut to its last name, while a walked file keeps its path below the
 * mirrored directory. Both then get the suffix, if there is one, and go through join_path.
 */
#include "batch/output_names.h"

namespace kestra {
namespace {

// Stops at one character, so that "/" stays "/" and does not become empty.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string_view last_name(std::string_view path) {
  path = without_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> output_suffix(const BatchCommand& command) {
  if (command.files.suffix) return command.files.suffix;
  if (command.reading.markdown) return ".md";
  return std::nullopt;
}

std::string with_suffix(std::string_view path, std::string_view suffix) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t stem = path.find_first_not_of('.', name);
  std::size_t cut = path.size();
  if (stem != std::string_view::npos) {
    const std::size_t dot = path.rfind('.');
    // The dot must come after the first character that is no dot. In "ONE.WS" stem is 0 and dot 3,
    // so the cut is at 3; in ".hidden" stem is 1 and dot 0, so nothing is cut; in "a.b/c" stem is
    // 4 and dot 1, likewise.
    if (dot != std::string_view::npos && dot > stem) cut = dot;
  }
  std::string out(path.substr(0, cut));
  out += suffix;
  return out;
}

std::string mirror_root(std::string_view named_directory) {
  const std::string_view name = last_name(named_directory);
  if (name == "." || name == ".." || name == "/") return "";
  return std::string(name);
}

std::string output_for_file(std::string_view output_dir, std::string_view input,
                            const std::optional<std::string>& suffix) {
  const std::string name(last_name(input));
  return join_path(output_dir, suffix ? with_suffix(name, *suffix) : name);
}

std::string output_for_walked(std::string_view output_dir, std::string_view named_directory,
                              std::string_view relative, const std::optional<std::string>& suffix) {
  const std::string below = suffix ? with_suffix(relative, *suffix) : std::string(relative);
  // An empty mirror_root makes the inner join give output_dir itself, so files walked from "."
  // land directly in it.
  return join_path(join_path(output_dir, mirror_root(named_directory)), below);
}

std::string join_path(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  if (out.back() != '/') out += '/';
  out += b;
  return out;
}

}  // namespace kestra
