#include "platform/key_decoder.h"

#include <array>
#include <vector>

#include "platform/cp437.h"

namespace kestra {
namespace {

constexpr std::uint8_t esc = 0x1B;

// The keys that terminals send as sequences, whatever form they use.
enum class Key : std::uint8_t {
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  home, up, pgup, left, right, end, down, pgdn, ins, del, back_tab,
  none,
};

// PC scan codes by modifier. Shift alone leaves a cursor key as it is.
struct Codes {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<Codes, static_cast<std::size_t>(Key::none)> scan_codes = {{
    {59, 84, 94, 104},    {60, 85, 95, 105},   {61, 86, 96, 106},   {62, 87, 97, 107},
    {63, 88, 98, 108},    {64, 89, 99, 109},   {65, 90, 100, 110},  {66, 91, 101, 111},
    {67, 92, 102, 112},   {68, 93, 103, 113},  {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 71, 119, 151},   // Home
    {72, 72, 141, 152},   // Up
    {73, 73, 132, 153},   // PgUp
    {75, 75, 115, 155},   // Left
    {77, 77, 116, 157},   // Right
    {79, 79, 117, 159},   // End
    {80, 80, 145, 160},   // Down
    {81, 81, 118, 161},   // PgDn
    {82, 82, 146, 162},   // Ins
    {83, 83, 147, 163},   // Del
    {15, 15, 148, 165},   // Shift-Tab
}};

// Modifier bits as xterm counts them: the parameter minus one.
constexpr unsigned shift = 1, alt = 2, ctrl = 4;

std::uint8_t scan_code(Key key, unsigned mods) {
  const Codes& c = scan_codes[static_cast<std::size_t>(key)];
  if (mods & ctrl) return c.ctrl;
  if (mods & alt) return c.alt;
  if (mods & shift) return c.shift;
  return c.plain;
}

// The final letters shared by CSI and SS3: ESC [ A and ESC O A are both Up.
Key letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return Key::up;
    case 'B': return Key::down;
    case 'C': return Key::right;
    case 'D': return Key::left;
    case 'H': return Key::home;
    case 'F': return Key::end;
    case 'P': return Key::f1;
    case 'Q': return Key::f2;
    case 'R': return Key::f3;
    case 'S': return Key::f4;
    default: return Key::none;
  }
}

// ESC [ n ~: VT220 numbers; 1/4 are tmux's, screen's and the Linux
// console's Home/End, 7/8 rxvt's.
Key tilde_key(int n) {
  switch (n) {
    case 1: case 7: return Key::home;
    case 2: return Key::ins;
    case 3: return Key::del;
    case 4: case 8: return Key::end;
    case 5: return Key::pgup;
    case 6: return Key::pgdn;
    case 11: return Key::f1;
    case 12: return Key::f2;
    case 13: return Key::f3;
    case 14: return Key::f4;
    case 15: return Key::f5;
    case 17: return Key::f6;
    case 18: return Key::f7;
    case 19: return Key::f8;
    case 20: return Key::f9;
    case 21: return Key::f10;
    case 23: return Key::f11;
    case 24: return Key::f12;
    default: return Key::none;
  }
}

// "1;5" as numbers (an empty field is 0); none when the parameters hold
// anything but digits, ';' and ':' (private markers, intermediates).
std::optional<std::vector<int>> numbers(std::string_view params) {
  std::vector<int> out;
  if (params.empty()) return out;
  out.push_back(0);
  bool sub = false;  // after ':' the rest of the field is ignored
  for (char c : params) {
    if (c == ';') {
      out.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9') {
      if (!sub && out.back() < 10000) out.back() = out.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return out;
}

unsigned modifier(int param) { return param > 1 ? static_cast<unsigned>(param - 1) : 0; }

// The keypad in application mode: ESC O M is Enter, ESC O p is 0.
std::optional<std::uint8_t> keypad_character(std::uint8_t final_byte) {
  if (final_byte == 'M') return 13;
  if (final_byte == 'I') return 9;
  if (final_byte == 'X') return '=';
  if (final_byte >= 'j' && final_byte <= 'y')
    return static_cast<std::uint8_t>("*+,-./0123456789"[final_byte - 'j']);
  return std::nullopt;
}

bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_sequence_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

}  // namespace

void KeyDecoder::add(std::string_view bytes, time_point now) {
  for (char c : bytes) add(static_cast<std::uint8_t>(c), now);
}

void KeyDecoder::add(std::uint8_t byte, time_point now) {
  timeout(now);  // a sequence left waiting is settled before new bytes count
  last_byte_ = now;
  switch (state_) {
    case State::ground:
      ground(byte);
      return;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
      } else if (byte == 'O') {
        state_ = State::ss3;
      } else {
        character(esc);
        reset();
        ground(byte);
      }
      return;
    case State::csi:
    case State::ss3:
      if (!is_sequence_byte(byte)) break;
      if (state_ == State::csi && params_.empty() && byte == '[') {
        state_ = State::linux_fkey;
      } else if (state_ == State::csi && (is_final(byte) || byte == '$')) {
        finish_csi(byte);  // '$' ends rxvt's shifted keys
      } else if (state_ == State::ss3 && is_final(byte)) {
        finish_ss3(byte);
      } else if (params_.size() + 2 >= max_sequence) {
        state_ = State::skip;
      } else {
        params_.push_back(static_cast<char>(byte));
      }
      return;
    case State::linux_fkey:
      if (!is_sequence_byte(byte)) break;
      if (byte >= 'A' && byte <= 'E') {
        extended(scan_code(static_cast<Key>(byte - 'A'), 0));
        reset();
      } else if (is_final(byte)) {
        reset();
      } else {
        state_ = State::skip;
      }
      return;
    case State::skip:
      if (!is_sequence_byte(byte)) break;
      if (is_final(byte)) reset();
      return;
    case State::mouse:
      if (--left_ == 0) reset();
      return;
    case State::utf8:
      if ((byte & 0xC0) != 0x80) break;
      code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
      if (--left_ == 0) {
        reset();
        const bool valid = code_point_ >= utf8_min_ && code_point_ <= 0x10FFFF &&
                           !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
        if (valid) {
          if (auto b = cp437_from_unicode(code_point_)) character(*b);
        }
      }
      return;
  }
  // A byte that cannot go on with the sequence in hand: the sequence is
  // dropped and the byte starts afresh.
  reset();
  ground(byte);
}

void KeyDecoder::ground(std::uint8_t byte) {
  if (byte == esc) {
    state_ = State::escape;
  } else if (byte == options_.erase_byte && byte != 0) {
    character(8);
  } else if (byte == 0) {
    extended(3);  // Ctrl-@, as the PC reports it
  } else if (byte < 0x80) {
    character(byte);
  } else if (!options_.utf8) {
    if (auto b = cp437_from_unicode(byte)) character(*b);  // Latin-1
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    start_utf8(1, byte & 0x1Fu, 0x80);
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    start_utf8(2, byte & 0x0Fu, 0x800);
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    start_utf8(3, byte & 0x07u, 0x10000);
  }
  // Anything else is not a lead byte: dropped.
}

void KeyDecoder::start_utf8(int continuation_bytes, char32_t bits, char32_t smallest) {
  state_ = State::utf8;
  left_ = continuation_bytes;
  code_point_ = bits;
  utf8_min_ = smallest;
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
  const auto p = numbers(params_);
  reset();
  if (!p) return;
  const auto param = [&](std::size_t i) { return i < p->size() ? (*p)[i] : 0; };
  Key key = Key::none;
  unsigned mods = 0;
  switch (final_byte) {
    case 'a': case 'b': case 'c': case 'd':  // rxvt's Shift+cursor
      key = letter_key(static_cast<std::uint8_t>(final_byte - 'a' + 'A'));
      mods = shift;
      break;
    case 'Z':
      key = Key::back_tab;
      mods = modifier(param(1));
      break;
    case '~': case '^': case '$': case '@':
      key = tilde_key(param(0));
      mods = modifier(param(1));
      if (final_byte == '^' || final_byte == '@') mods |= ctrl;  // rxvt
      if (final_byte == '$' || final_byte == '@') mods |= shift;
      break;
    case 'M':
      // An old-style mouse report: three raw bytes follow. Mouse reports are
      // never asked for, but a terminal left in that mode must not type.
      if (p->empty()) {
        state_ = State::mouse;
        left_ = 3;
      }
      return;
    default:
      key = letter_key(final_byte);
      // ESC [ 1 ; 5 D, and the older ESC [ 5 D.
      mods = modifier(p->size() >= 2 ? param(1) : param(0));
      break;
  }
  if (key == Key::none) return;
  if (auto scan = scan_code(key, mods)) extended(scan);
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte) {
  const auto p = numbers(params_);
  reset();
  if (!p) return;
  if (auto c = keypad_character(final_byte)) {
    character(*c);
    return;
  }
  if (final_byte >= 'a' && final_byte <= 'd') {  // rxvt's Ctrl+cursor
    extended(scan_code(letter_key(static_cast<std::uint8_t>(final_byte - 'a' + 'A')), ctrl));
    return;
  }
  const Key key = letter_key(final_byte);
  const unsigned mods = p->empty() ? 0 : modifier(p->back());  // ESC O 5 D
  if (key == Key::none) return;
  if (auto scan = scan_code(key, mods)) extended(scan);
}

void KeyDecoder::timeout(time_point now) {
  if (state_ == State::ground || now - last_byte_ < options_.esc_timeout) return;
  const State was = state_;
  const bool bare = params_.empty();
  reset();
  if (was == State::escape) {
    character(esc);
  } else if (was == State::csi && bare) {
    character(esc);
    character('[');
  } else if (was == State::ss3 && bare) {
    character(esc);
    character('O');
  }
}

std::optional<KeyDecoder::time_point> KeyDecoder::deadline() const {
  if (state_ == State::ground) return std::nullopt;
  return last_byte_ + options_.esc_timeout;
}

std::string KeyDecoder::take_key() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::character(std::uint8_t byte) { keys_.emplace_back(1, static_cast<char>(byte)); }

void KeyDecoder::extended(std::uint8_t scan) {
  keys_.push_back(std::string{'\0', static_cast<char>(scan)});
}

}  // namespace kestra
