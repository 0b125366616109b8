#pragma once
// One file of a command-line run, from opening its input to giving its result its
// name, through the interactive program's own converter cores.
#include <optional>
#include <string>
#include <vector>

#include "batch/command.h"
#include "batch/dry_run.h"
#include "batch/files.h"
#include "batch/io.h"
#include "batch/report.h"
#include "batch/temp_files.h"
#include "platform/failure.h"
#include "platform/host_fs.h"
#include "platform/read_ahead.h"
#include "platform/write_behind.h"

namespace kestra {

struct FileJob {
  std::string input;   // a host path, or "-"
  std::string output;  // a host path, or "-"
};

struct ConvertSetup {
  const BatchCommand& command;
  const BatchIo& io;
  // The files that no output may replace: every input of the run.
  const InputSet& inputs;
  ProgressCounts& counts;
  // What may become of the outputs; -p's time is each input's own.
  OutputChoices choices;
  bool preserve = false;
  // Where the lines about a file that are no failure go; none: straight to
  // standard error.
  BatchReport* report = nullptr;
};

// What one worker brings to each of its files.
struct Worker {
  TempFiles::Slot temp;
  // The thread that writes its outputs (when cores are spare), or none.
  WriteBehind* writer = nullptr;
  // The thread that reads its inputs ahead (when cores are spare), or none.
  ReadAhead* reader = nullptr;
  // The cores it has to itself (the machine's shared among the workers);
  // 0: all of them.
  unsigned cores = 0;
};

struct FileOutcome {
  enum class Kind { converted, kept, failed };
  Kind kind = Kind::converted;
  std::string message;  // kept or failed: its line, without "kestra: "
  std::uint64_t bytes_in = 0;   // converted: what was read and written
  std::uint64_t bytes_out = 0;
  // failed: standard output's reader went away (EPIPE), which ends a
  // pipeline's writer rather than counting as one file's failure.
  bool broken_pipe = false;
};

FileOutcome convert_file(const FileJob& job, const ConvertSetup& setup, const Worker& worker);

// What convert_file would do with the file, found by looking only: no
// file is opened for writing, made or renamed.
DryRunEntry foresee_file(const FileJob& job, const ConvertSetup& setup);

// A failure's cause in today's words: the system's for an errno ("No such
// file or directory"), plain words for the program's own refusals.
std::string failure_cause(const Failure& failure);

}  // namespace kestra
