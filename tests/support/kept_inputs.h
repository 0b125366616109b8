#pragma once
// The inputs kept for a fuzz target in the repository: its seeds
// (fuzz/corpus/TARGET/) and each input a fuzzer once found a fault with
// (fuzz/regressions/TARGET/). Run through the target's check in every
// build, they hold its property with any compiler, and a fixed fault stays
// fixed.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kestra::test {

// A fuzz target's check: "" when all holds, else what did not.
using FuzzCheck = std::function<std::string(std::span<const std::uint8_t>)>;

// Expects every kept input of `target` to pass `check` (a failure names the
// input's path) and the target to have seeds.
void expect_kept_inputs_pass(std::string_view target, const FuzzCheck& check);

}  // namespace kestra::test
