#include "platform/key_decoder.h"

#include <vector>

#include "platform/cp437.h"

namespace kestra {
namespace {

constexpr std::uint8_t EscByte = 0x1B;

// Modifier bits as xterm counts them: the parameter minus one.
constexpr unsigned ShiftBit = 1, AltBit = 2, CtrlBit = 4;

// Where several modifiers are held, the PC reports Ctrl over Alt over Shift.
Modifier modifier_of(unsigned bits) {
  if (bits & CtrlBit) return Modifier::Ctrl;
  if (bits & AltBit) return Modifier::Alt;
  if (bits & ShiftBit) return Modifier::Shift;
  return Modifier::None;
}

// The final letters shared by CSI and SS3: ESC [ A and ESC O A are both Up.
std::optional<PcKey> letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return PcKey::Up;
    case 'B': return PcKey::Down;
    case 'C': return PcKey::Right;
    case 'D': return PcKey::Left;
    case 'H': return PcKey::Home;
    case 'F': return PcKey::End;
    case 'P': return PcKey::F1;
    case 'Q': return PcKey::F2;
    case 'R': return PcKey::F3;
    case 'S': return PcKey::F4;
    default: return std::nullopt;
  }
}

// ESC [ n ~: VT220 numbers; 1/4 are tmux's, screen's and the Linux
// console's Home/End, 7/8 rxvt's.
std::optional<PcKey> tilde_key(int n) {
  switch (n) {
    case 1: case 7: return PcKey::Home;
    case 2: return PcKey::Ins;
    case 3: return PcKey::Del;
    case 4: case 8: return PcKey::End;
    case 5: return PcKey::PgUp;
    case 6: return PcKey::PgDn;
    case 11: return PcKey::F1;
    case 12: return PcKey::F2;
    case 13: return PcKey::F3;
    case 14: return PcKey::F4;
    case 15: return PcKey::F5;
    case 17: return PcKey::F6;
    case 18: return PcKey::F7;
    case 19: return PcKey::F8;
    case 20: return PcKey::F9;
    case 21: return PcKey::F10;
    case 23: return PcKey::F11;
    case 24: return PcKey::F12;
    default: return std::nullopt;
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
        character(EscByte);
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
      } else if (params_.size() + 2 >= MaxSequence) {
        state_ = State::skip;
      } else {
        params_.push_back(static_cast<char>(byte));
      }
      return;
    case State::linux_fkey:
      if (!is_sequence_byte(byte)) break;
      if (byte >= 'A' && byte <= 'E') {
        extended(scan_code(static_cast<PcKey>(static_cast<int>(PcKey::F1) + (byte - 'A'))));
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
  if (byte == EscByte) {
    state_ = State::escape;
  } else if (byte == options_.erase_byte && byte != 0) {
    character(8);
  } else if (byte == 0) {
    extended(CtrlAtScanCode);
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
  std::optional<PcKey> key;
  unsigned mods = 0;
  switch (final_byte) {
    case 'a': case 'b': case 'c': case 'd':  // rxvt's Shift+cursor
      key = letter_key(static_cast<std::uint8_t>(final_byte - 'a' + 'A'));
      mods = ShiftBit;
      break;
    case 'Z':
      key = PcKey::BackTab;
      mods = modifier(param(1));
      break;
    case '~': case '^': case '$': case '@':
      key = tilde_key(param(0));
      mods = modifier(param(1));
      if (final_byte == '^' || final_byte == '@') mods |= CtrlBit;  // rxvt
      if (final_byte == '$' || final_byte == '@') mods |= ShiftBit;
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
  if (key) extended(scan_code(*key, modifier_of(mods)));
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
    extended(scan_code(*letter_key(static_cast<std::uint8_t>(final_byte - 'a' + 'A')),
                       Modifier::Ctrl));
    return;
  }
  const std::optional<PcKey> key = letter_key(final_byte);
  const unsigned mods = p->empty() ? 0 : modifier(p->back());  // ESC O 5 D
  if (key) extended(scan_code(*key, modifier_of(mods)));
}

void KeyDecoder::timeout(time_point now) {
  if (state_ == State::ground || now - last_byte_ < options_.esc_timeout) return;
  const State was = state_;
  const bool bare = params_.empty();
  reset();
  if (was == State::escape) {
    character(EscByte);
  } else if (was == State::csi && bare) {
    character(EscByte);
    character('[');
  } else if (was == State::ss3 && bare) {
    character(EscByte);
    character('O');
  }
}

std::optional<KeyDecoder::time_point> KeyDecoder::deadline() const {
  if (state_ == State::ground) return std::nullopt;
  return last_byte_ + options_.esc_timeout;
}

Key KeyDecoder::take_key() {
  if (keys_.empty()) return {};
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::character(std::uint8_t byte) {
  keys_.push_back(Key::character(static_cast<char>(byte)));
}

void KeyDecoder::extended(std::uint8_t scan) { keys_.push_back(Key::extended(scan)); }

}  // namespace kestra
