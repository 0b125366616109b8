#pragma once
// A key as the PC keyboard reports it: a character key gives its byte, an
// extended key (a cursor or function key) the byte 0 and its PC scan code.
// The scan codes live in one table here, so the key decoder, the line entry
// and the tests all name keys the same way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestra {

// The keys that have scan codes of their own.
enum class PcKey : std::uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del, BackTab,
};
inline constexpr std::size_t PcKeyCount = static_cast<std::size_t>(PcKey::BackTab) + 1;

enum class Modifier : std::uint8_t { None, Shift, Ctrl, Alt };

// A key's scan code alone and with each modifier. Shift alone leaves a
// cursor key as it is, as on the PC.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

inline constexpr std::array<ScanCodes, PcKeyCount> ScanCodeTable = {{
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {71, 71, 119, 151},    // Home
    {72, 72, 141, 152},    // Up
    {73, 73, 132, 153},    // PgUp
    {75, 75, 115, 155},    // Left
    {77, 77, 116, 157},    // Right
    {79, 79, 117, 159},    // End
    {80, 80, 145, 160},    // Down
    {81, 81, 118, 161},    // PgDn
    {82, 82, 146, 162},    // Ins
    {83, 83, 147, 163},    // Del
    {15, 15, 148, 165},    // Shift-Tab
}};

constexpr std::uint8_t scan_code(PcKey key, Modifier modifier = Modifier::None) {
  const ScanCodes& c = ScanCodeTable[static_cast<std::size_t>(key)];
  switch (modifier) {
    case Modifier::Shift: return c.shift;
    case Modifier::Ctrl: return c.ctrl;
    case Modifier::Alt: return c.alt;
    case Modifier::None: break;
  }
  return c.plain;
}

// Ctrl-@ has no character code on the PC; it comes as this scan code.
inline constexpr std::uint8_t CtrlAtScanCode = 3;

struct Key {
  char byte = 0;          // a character key's byte; 0 for an extended key
  std::uint8_t scan = 0;  // an extended key's scan code; 0 for a character key

  static constexpr Key character(char c) { return Key{c, 0}; }
  static constexpr Key extended(std::uint8_t scan_code) { return Key{0, scan_code}; }
  static constexpr Key extended(PcKey key, Modifier modifier = Modifier::None) {
    return extended(scan_code(key, modifier));
  }

  // No key: what polling gives when none waits.
  constexpr bool none() const { return byte == 0 && scan == 0; }
  constexpr bool is_extended() const { return scan != 0; }
  // Whether this is the character key `c`; an extended key is never one.
  constexpr bool is(char c) const { return scan == 0 && byte == c; }
  constexpr bool is(PcKey key, Modifier modifier = Modifier::None) const {
    return *this == extended(key, modifier);
  }

  // The key's bytes as the PC reports them: "" for none, the byte, or 0 and
  // the scan code. Echoed on the console, that is what the user sees.
  std::string text() const {
    if (none()) return {};
    if (!is_extended()) return std::string(1, byte);
    return std::string{'\0', static_cast<char>(scan)};
  }

  constexpr bool operator==(const Key&) const = default;
};

}  // namespace kestra
