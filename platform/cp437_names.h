#pragma once
// File names between the program and the host: the program types and shows
// names in code page 437, the host keeps them in UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

// The host's UTF-8 spelling of a name typed in code page 437 ("na\x8Bve.txt"
// -> "naïve.txt"). ASCII stays as it is.
std::string host_spelling(std::string_view cp437_name);

// The code page 437 spelling of a host name; nothing when the name is not
// valid UTF-8 or holds a character that code page 437 lacks.
std::optional<std::string> cp437_spelling(std::string_view host_name);

// The capital of a code page 437 letter where the code page holds one
// ("é" -> "É"); anything else, an "à" included, stays as it is.
std::uint8_t cp437_upper(std::uint8_t byte);

}  // namespace kestra
