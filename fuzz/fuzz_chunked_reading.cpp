// Fuzz target: --modern and --markdown read in pieces on many cores write
// what the reading in one thread writes, for any bytes.
#include "fuzz/chunked_checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestra::fuzz::run_check(kestra::fuzz::check_chunked_reading, data, size);
}
