#pragma once
// The command line run in this process, on a file system a test chooses
// (one that fails on demand, say), and what it says on standard error.
// The file system is given behind one lock, so that the run's workers and
// the threads that write behind them may share it.
#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/host_fs.h"

namespace kestra::test {

struct InProcess {
  int status;
  std::string err;
};

// What the run is given besides its arguments.
struct Given {
  std::string input = "/dev/null";  // standard input
  int input_mode = O_RDONLY;
  std::string spool_directory = "/tmp";
  std::string output = "/dev/null";  // standard output
};

InProcess run_on(HostFs& fs, const std::vector<std::string>& args, const Given& given = {});

}  // namespace kestra::test
