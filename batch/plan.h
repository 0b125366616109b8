#pragma once
// The files of one run, found before any is converted: the INPUT of the
// two-path forms, or under --output-dir the FILEs named, then the names
// of a --files-from list, each directory among them walked with -r. All
// are known before the first output is written, so that no output can
// replace an input that comes later and two inputs of one output name
// are refused before either is written.
//
// Each name is held once: an output name is made again when it is asked
// for, and the check for outputs given twice keeps a hash of each.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/command.h"
#include "batch/files.h"
#include "batch/io.h"

namespace kestra {

inline constexpr std::uint32_t NotWalked = UINT32_MAX;
inline constexpr std::uint32_t NoProblem = UINT32_MAX;

struct PlannedFile {
  std::string input;                      // a host path, or "-"
  std::uint32_t walked_from = NotWalked;  // the directory of Plan::walked it is below
  std::uint32_t below_at = 0;             // where its path below that directory starts
  std::uint32_t problem = NoProblem;      // why it is not converted: Plan::problems
};

// Something found while planning: a file that is refused (or only noted)
// before any work.
struct PlanProblem {
  std::string output;   // the output it would have had, or ""
  std::string message;  // for the run's line, after "kestra: "
  std::string reason;   // for --dry-run's line
  bool failure = true;  // false: a note, and the file counts as skipped
};

struct Plan {
  std::vector<PlannedFile> files;
  std::vector<std::string> walked;  // the directories named with -r
  std::vector<PlanProblem> problems;
  InputSet inputs;
  // The bytes of all the inputs; unknown when one is a stream.
  std::optional<std::uint64_t> total_bytes = 0;

  std::string output_of(const PlannedFile& file) const;
  std::size_t convertible() const;

  // Set by make_plan.
  const BatchCommand* command = nullptr;
  std::optional<std::string> suffix;
};

Plan make_plan(const BatchCommand& command, const BatchIo& io);

}  // namespace kestra
