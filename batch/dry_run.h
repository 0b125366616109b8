#pragma once
// What --dry-run prints on standard output: one line for each file, what
// the run would do with it and why, the names shown so that none can
// drive the terminal.
#include <string>
#include <string_view>

namespace kestra {

enum class DryRunVerdict { convert, skip, refuse };

struct DryRunEntry {
  DryRunVerdict verdict = DryRunVerdict::convert;
  std::string input;   // a path, or "-"
  std::string output;  // a path, "-", or "" when there would be none
  std::string reason;  // "" or why: "kept, it exists", "Is a directory"
};

// "convert A.WS -> out/A.txt\n"
// "skip A.WS -> out/A.txt: kept, it exists\n"
// "refuse arch: Is a directory\n"
// The verb first, so that `grep ^convert` picks what would be converted.
std::string dry_run_line(const DryRunEntry& entry);

}  // namespace kestra
