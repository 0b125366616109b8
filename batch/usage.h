#pragma once
// What the command line says about its own use: the synopsis after a
// usage error, and the text of `kestra --help` and of `kestra COMMAND
// --help`, each of which begins with its forms of the same synopsis.
#include <string_view>

#include "batch/command.h"

namespace kestra {

// The forms of the command line, one per line, then where to learn more.
std::string_view usage_text();

// The text of `kestra --help`.
std::string_view help_text();

// The text of `kestra COMMAND --help`: that command's forms and flags and
// the options it shares (HelpTopic::all is the whole help).
std::string_view help_text(HelpTopic topic);

}  // namespace kestra
