#pragma once
// The body of every fuzz target: run the check, and on a problem say what
// it was and abort, which libFuzzer reports as a finding with its input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace kestra::fuzz {

using Check = std::string (*)(std::span<const std::uint8_t>);

inline int run_check(Check check, const std::uint8_t* data, std::size_t size) {
  const std::string problem = check({data, size});
  if (!problem.empty()) {
    std::fprintf(stderr, "\n== property broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace kestra::fuzz
