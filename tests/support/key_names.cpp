/*
 * Names a key by trying the cases in order: no key, a character, two keys with fixed names, then
 * each modifier with each named key.
 */
#include "support/key_names.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace kestra {
namespace {

// Indexed by the value of PcKey, so the order must follow that enum. A name left out at the end
// would compile and be empty.
constexpr std::array<std::string_view, PcKeyCount> Names = {
    "f1",   "f2", "f3",   "f4",   "f5",    "f6",  "f7",   "f8",   "f9",  "f10", "f11", "f12",
    "home", "up", "pgup", "left", "right", "end", "down", "pgdn", "ins", "del", "back-tab",
};

struct Held {
  Modifier modifier;
  std::string_view prefix;
};
// Looked up in this order: Shift alone gives most keys their plain code.
constexpr Held Modifiers[] = {
    {Modifier::None, ""}, {Modifier::Ctrl, "ctrl-"}, {Modifier::Alt, "alt-"},
    {Modifier::Shift, "shift-"}};

}  // namespace

std::string key_name(Key key) {
  if (key.none()) return "<none>";
  if (!key.is_extended()) {
    // A plain char may be negative; this way the byte 0xe9 prints as two hex digits.
    const auto byte = static_cast<unsigned char>(key.byte);
    if (byte >= 32 && byte < 127) return std::string(1, key.byte);
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    return hex;
  }
  // These two go before the search, which knows BackTab by another name.
  if (key.scan == CtrlAtScanCode) return "<ctrl-@>";
  if (key.is(PcKey::BackTab)) return "<shift-tab>";
  for (const Held& held : Modifiers) {
    for (std::size_t k = 0; k < PcKeyCount; ++k) {
      if (key.is(static_cast<PcKey>(k), held.modifier))
        return "<" + std::string(held.prefix) + std::string(Names[k]) + ">";
    }
  }
  return "<scan " + std::to_string(key.scan) + ">";
}

void PrintTo(const Key& key, std::ostream* out) { *out << key_name(key); }

}  // namespace kestra
