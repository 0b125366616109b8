#pragma once
// Text from outside the program as its messages show it. An argument or a
// file name may hold bytes that a terminal obeys (ESC, the C1 controls
// that some terminals take as ESC and a letter) or bytes that are no
// characters at all: each such byte or character is shown as "?", so that
// nothing the user did not type can drive the terminal.
#include <string>
#include <string_view>

namespace kestra {

// Every control byte (0x00-0x1F, 0x7F), every C1 control (U+0080-U+009F)
// and every byte that is not part of a UTF-8 character as "?"; the other
// characters as they are.
std::string shown_text(std::string_view text);

// A path as a message names it: "-" as "standard input" or "standard
// output", any other as shown_text shows it.
std::string shown_name(const std::string& path, bool is_output);

}  // namespace kestra
