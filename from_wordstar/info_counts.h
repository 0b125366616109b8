#pragma once
// The parts of `info` that its text block and its JSON share: the evidence
// as lists of what was met, and the advice's words.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "from_wordstar/decoder.h"

namespace kestra {

// (name, count) of what was met, the most frequent first; equal counts in
// the order of their index.
using Counts = std::vector<std::pair<std::string, std::uint64_t>>;

template <std::size_t N, typename Name>
Counts found(const std::array<std::uint64_t, N>& counts, Name name) {
  Counts met;
  for (std::size_t i = 0; i < N; ++i)
    if (counts[i] > 0) met.emplace_back(name(i), counts[i]);
  std::stable_sort(met.begin(), met.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return met;
}

// "pa" for the index of DecodeStats::dot_commands.
std::string dot_command_name(std::size_t index);
Counts found_dot_commands(const DecodeStats& evidence);  // by name: "pa"
Counts found_codes(const DecodeStats& evidence);         // by name: "^B"
Counts found_sequences(const DecodeStats& evidence);     // by name: "font"

}  // namespace kestra
