#pragma once
// Keys as readable text for tests, in the words of the key scripts
// (support/script.h): "<up>", "<ctrl-left>", "<shift-f1>", "<f10>"; a
// character key as itself, or as \xNN below 32 and from 127 on.
#include <ostream>
#include <string>

#include "platform/keys.h"

namespace kestra {

std::string key_name(Key key);

// How GoogleTest shows a Key in a failed expectation.
void PrintTo(const Key& key, std::ostream* out);

}  // namespace kestra
