#pragma once
// Text from outside the program as a message of the command line shows
// it. An argument or a file name may hold bytes that a terminal obeys (ESC
// and the other control bytes, the C1 controls that some terminals take as
// ESC and a letter) or bytes that are no character at all: each is shown
// as "?", so that nothing the user did not type can drive the terminal.
#include <string>
#include <string_view>

namespace kestra {

// Every control byte (0x00-0x1F, 0x7F), every C1 control (U+0080-U+009F)
// and every byte that is not part of a UTF-8 character as "?"; every
// other character as it is.
std::string printable_text(std::string_view text);

// A path as a message names it: "-" as "standard input" or "standard
// output", any other path as printable_text shows it.
std::string printable_name(std::string_view path, bool is_output);

}  // namespace kestra
