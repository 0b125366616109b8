#pragma once
// One file of a command-line run, from opening its input to giving its result its
// name, through the interactive program's own converter cores.
#include <optional>
#include <string>
#include <vector>

#include "batch/command.h"
#include "batch/io.h"
#include "batch/report.h"
#include "batch/temp_files.h"
#include "platform/write_behind.h"
#include "platform/host_fs.h"

namespace kestra {

struct FileJob {
  std::string input;   // a host path, or "-"
  std::string output;  // a host path, or "-"
};

struct ConvertSetup {
  const BatchCommand& command;
  const BatchIo& io;
  // The files that no output may replace: every input of the run.
  const std::vector<FileStatus>& inputs;
  ProgressCounts& counts;
  // Where the lines about a file that are no failure go; none: straight to
  // standard error.
  BatchReport* report = nullptr;
};

// What one worker brings to each of its files.
struct Worker {
  TempFiles::Slot temp;
  // The thread that writes its outputs (when cores are spare), or none.
  WriteBehind* writer = nullptr;
};

// Nothing when the file was converted; else its message line, without
// "kestra: ".
std::optional<std::string> convert_file(const FileJob& job, const ConvertSetup& setup,
                                        const Worker& worker);

}  // namespace kestra
