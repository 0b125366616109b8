/*
 * Calls run_batch in this process with its standard error going to a temporary file, whose text is
 * returned with the status.
 */
#include "support/batch_in_process.h"

#include <unistd.h>

#include <cstdio>

#include "batch/run.h"
#include "support/locked_fs.h"

namespace kestra::test {

InProcess run_on(HostFs& fs, const std::vector<std::string>& args, const Given& given) {
  FILE* err = std::tmpfile();
  LockedFs locked(fs);
  BatchIo io{locked};
  io.input_fd = ::open(given.input.c_str(), given.input_mode);
  io.error_fd = ::fileno(err);
  io.spool_directory = given.spool_directory;
  io.output_fd = ::open(given.output.c_str(), O_WRONLY);
  InProcess r{run_batch(args, io), {}};
  // The run's writes leave the shared file offset after the last byte; without this the loop would
  // read nothing.
  std::rewind(err);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, err)) > 0;) r.err.append(buffer, n);
  std::fclose(err);
  ::close(io.input_fd);
  ::close(io.output_fd);
  return r;
}

}  // namespace kestra::test
