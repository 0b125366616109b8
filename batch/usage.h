#pragma once
// What the command line says about its own use: the synopsis after a
// usage error, and the whole text of `kestra --help`, which begins with
// the same synopsis.
#include <string_view>

namespace kestra {

// The forms of the command line, one per line, then where to learn more.
std::string_view usage_text();

// The text of `kestra --help`.
std::string_view help_text();

}  // namespace kestra
