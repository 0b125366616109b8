#pragma once
// Where a command-line run reads, writes and reports: the program uses the
// standard descriptors and the real file system; tests give their own.
#include <string>

#include "platform/host_fs.h"

namespace kestra {

struct BatchIo {
  HostFs& fs;
  int input_fd = 0;
  int output_fd = 1;
  int error_fd = 2;
  // Where to-wordstar --utf8 keeps the converted input: $TMPDIR for the
  // program.
  std::string spool_directory = "/tmp";
  // Whether a stop signal removes the temporary files (the program's own
  // handlers; tests leave the signals alone).
  bool handle_signals = false;
};

}  // namespace kestra
