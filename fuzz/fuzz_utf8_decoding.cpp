// Fuzz target: to-wordstar --utf8's decoding of UTF-8 into code page 437.
#include "fuzz/decoding_checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestra::fuzz::run_check(kestra::fuzz::check_utf8_decoding, data, size);
}
