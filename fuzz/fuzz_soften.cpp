// Fuzz target: plain text to WordStar through the channels.
#include "fuzz/conversion_checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestra::fuzz::run_check(kestra::fuzz::check_soften, data, size);
}
