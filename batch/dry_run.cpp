/*
 * Builds one line from an entry, verb first, with the output and the reason each added only when
 * not empty.
 */
#include "batch/dry_run.h"

#include "batch/shown.h"

namespace kestra {
namespace {

std::string_view verb(DryRunVerdict verdict) {
  switch (verdict) {
    case DryRunVerdict::convert: return "convert";
    case DryRunVerdict::skip: return "skip";
    case DryRunVerdict::refuse: return "refuse";
  }
  // Reached only by a value outside the enumerators; the line then starts with the space.
  return "";
}

}  // namespace

std::string dry_run_line(const DryRunEntry& entry) {
  std::string line(verb(entry.verdict));
  line += ' ';
  line += shown_name(std::string(entry.input), false);
  if (!entry.output.empty()) line += " -> " + shown_name(std::string(entry.output), true);
  // A reason may name a file too.
  if (!entry.reason.empty()) line += ": " + shown_text(entry.reason);
  line += '\n';
  return line;
}

}  // namespace kestra
