// Fuzz target: the line entry: the value rules and the editor fed any keys.
#include "fuzz/input_checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestra::fuzz::run_check(kestra::fuzz::check_entry, data, size);
}
