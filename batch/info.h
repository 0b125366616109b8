#pragma once
// kestra info: what each file is, told by its content, and the command that
// would convert it well; one short block a file, or one JSON object a line.
#include "batch/command.h"
#include "batch/io.h"

namespace kestra {

// Every file in the order given, "-" for standard input; a file that cannot
// be read is named on standard error and the others go on. Returns the exit
// status: 0 every file read, 1 one could not be read or standard output
// could not be written.
int run_info(const InfoCommand& command, const BatchIo& io);

}  // namespace kestra
