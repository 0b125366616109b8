// Fuzz target: detection, info and the reader for today's text, under the
// options and the reading the case's first bytes choose.
#include "fuzz/reader_checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestra::fuzz::run_check(kestra::fuzz::check_utf8_reader, data, size);
}
