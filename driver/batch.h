#pragma once
// The command line: the conversions as a scriptable filter.
#include <string_view>

namespace kestra {

// The text of `kestra --help`.
std::string_view batch_help();

// Runs a command line that has at least one argument; returns the exit
// status (0 done, 1 a file failed, 2 bad usage).
int run_batch(int argc, char** argv);

}  // namespace kestra
