#include "from_wordstar/dot_filter.h"

#include "from_wordstar/neuter_steps.h"

namespace kestra {
namespace {

char fold_case(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

// Only the period and the two bytes after it count; whatever follows the
// letters (".pa 2", ".page") does not matter.
bool is_print_command(const std::string& line) {
  if (line.size() < 3 || line[0] != '.') return false;  // ".", ".p": no command
  const char command[2] = {fold_case(line[1]), fold_case(line[2])};
  bool found = false;
  for (std::string_view entry : DotCommandTable)
    if (entry == std::string_view(command, 2)) found = true;
  return found;
}

}  // namespace

bool filter_dot_line(NeuterState& state, const NeuterOptions& options,
                     OutputStream& out) {
  if (options.strip_dot_commands && !state.pending_line.empty() &&
      state.pending_line[0] == '.') {
    state.dot_command_found = is_print_command(state.pending_line);
    if (state.dot_command_found) return true;
  }
  flush_pending(state, out);
  return false;
}

}  // namespace kestra
