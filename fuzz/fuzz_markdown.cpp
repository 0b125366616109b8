// Fuzz target: any calls into the Markdown writer.
#include "fuzz/markdown_checks.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kestra::fuzz::run_check(kestra::fuzz::check_markdown, data, size);
}
