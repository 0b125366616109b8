#pragma once
// Terminal input to PC keys. A push parser: the owner feeds it the bytes it
// read and tells it the time; it never reads the terminal itself, so every
// case can be tested without one.
//
// Keys come out as the PC reports them (keys.h): a character key's byte, or
// an extended key's scan code from the one table of scan codes.
//
// - Escape sequences of xterm, tmux, screen, rxvt and the Linux console
//   (CSI and SS3 forms, modifier parameters, rxvt's ^ $ @ finals) become
//   scan codes through one table; Shift alone does not change a cursor key's
//   code, as on the PC.
// - An Esc followed by nothing for `esc_timeout` is the Esc key. An Esc
//   followed by a byte that cannot continue a sequence is the Esc key and
//   that byte is decoded as usual, so an Esc never swallows what follows.
//   "ESC [" or "ESC O" followed by nothing are the Esc key and the letter.
// - Unknown, overlong, broken or stalled sequences are dropped whole; no
//   letter from the middle of one ever comes out as a key. Bracketed-paste
//   markers are unknown sequences, so a paste arrives as typed keys.
// - The terminal's erase byte is Backspace (8); byte 0 is Ctrl-@ (scan 3).
// - Bytes from 128 on are UTF-8 (or Latin-1 where the terminal is not
//   UTF-8); a character with a code page 437 glyph becomes that byte, any
//   other character and any invalid UTF-8 is dropped.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace kestra {

class KeyDecoder {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  struct Options {
    std::uint8_t erase_byte = 127;
    bool utf8 = true;
    std::chrono::milliseconds esc_timeout{40};
  };

  // Longest escape sequence kept; a longer one is skipped to its end.
  static constexpr std::size_t MaxSequence = 16;

  KeyDecoder() : KeyDecoder(Options{}) {}
  explicit KeyDecoder(Options options) : options_(options) {}

  // Bytes read at `now`.
  void add(std::uint8_t byte, time_point now);
  void add(std::string_view bytes, time_point now);
  // Time has passed: a sequence that has waited `esc_timeout` since its
  // last byte is settled (a lone Esc comes out, anything else is dropped).
  void timeout(time_point now);

  bool has_key() const { return !keys_.empty(); }
  // The oldest decoded key, or none.
  Key take_key();
  // When timeout() will settle the sequence in hand; none when nothing waits.
  std::optional<time_point> deadline() const;

 private:
  enum class State { ground, escape, csi, linux_fkey, ss3, skip, mouse, utf8 };

  void ground(std::uint8_t byte);
  void start_utf8(int continuation_bytes, char32_t bits, char32_t smallest);
  void finish_csi(std::uint8_t final_byte);
  void finish_ss3(std::uint8_t final_byte);
  void extended(std::uint8_t scan);
  void character(std::uint8_t byte);
  void reset() { state_ = State::ground; params_.clear(); }

  Options options_;
  State state_ = State::ground;
  std::string params_;          // parameter bytes of the sequence in hand
  int left_ = 0;                // bytes still owed: UTF-8 continuation or mouse report
  char32_t code_point_ = 0;
  char32_t utf8_min_ = 0;       // smallest code point the UTF-8 lead byte allows
  time_point last_byte_{};
  std::deque<Key> keys_;
};

}  // namespace kestra
