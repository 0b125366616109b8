// Fuzz target: terminal bytes to keys, split anywhere.
#include "fuzz/input_checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestra::fuzz::run_check(kestra::fuzz::check_key_decoder, data, size);
}
