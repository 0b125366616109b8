// Fuzz target: the command line on any arguments, over a file system in memory.
#include "fuzz/command_line_checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestra::fuzz::run_check(kestra::fuzz::check_command_line, data, size);
}
