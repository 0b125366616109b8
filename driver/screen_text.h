#pragma once
// Fixed screen texts are kept as arrays of lines.
#include <array>
#include <string_view>

#include "platform/console.h"

namespace kestra {

template <std::size_t N>
void print_lines(Console& console, const std::array<std::string_view, N>& lines) {
  for (std::string_view line : lines) console.print_line(line);
}

}  // namespace kestra
