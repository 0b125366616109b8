#pragma once
// The command line: the conversions as a scriptable filter (the forms are
// in batch/usage.h).
//
// The converters are the interactive program's own cores, so the bytes
// written are the same. A result only takes its name once it is complete.
#include <string>
#include <vector>

#include "batch/io.h"
#include "platform/standard_streams.h"

namespace kestra {

// Runs a command line that has at least one argument; returns the exit
// status (0 done, 1 a file failed, 2 bad usage). Removes its temporary
// files when a signal ends it. `streams`: which standard streams the
// program was started without.
int run_batch(int argc, char** argv, const StandardStreams& streams);

// `args` are the arguments after the program's name.
int run_batch(const std::vector<std::string>& args, const BatchIo& io);

}  // namespace kestra
