// Fuzz target: the input channel's reads against the record model, and the output's writes.
#include "fuzz/conversion_checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestra::fuzz::run_check(kestra::fuzz::check_channel, data, size);
}
