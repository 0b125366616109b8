#include "batch/dry_run.h"

#include "batch/printable.h"

namespace kestra {
namespace {

std::string_view verb(DryRunVerdict verdict) {
  switch (verdict) {
    case DryRunVerdict::convert: return "convert";
    case DryRunVerdict::skip: return "skip";
    case DryRunVerdict::refuse: return "refuse";
  }
  return "";
}

}  // namespace

std::string dry_run_line(const DryRunEntry& entry) {
  std::string line(verb(entry.verdict));
  line += ' ';
  line += printable_name(entry.input, false);
  if (!entry.output.empty()) line += " -> " + printable_name(entry.output, true);
  // A reason may name a file too.
  if (!entry.reason.empty()) line += ": " + printable_text(entry.reason);
  line += '\n';
  return line;
}

}  // namespace kestra
