#pragma once
// A terminal as the program needs it: bytes out, bytes in with a timeout,
// its size, and what the signals said. The real one is termios/ANSI
// (posix_terminal.h); the scripted one serves the tests (scripted_terminal.h).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestra {

struct TermSize {
  int rows = 25;
  int columns = 80;
};

namespace term_event {
inline constexpr unsigned BreakKey = 1;   // SIGINT or a Break key
inline constexpr unsigned Resize = 2;     // SIGWINCH: size may have changed
inline constexpr unsigned Terminate = 4;  // SIGTERM, SIGHUP or SIGQUIT
inline constexpr unsigned Redraw = 8;     // resumed after Ctrl-Z: draw everything
}  // namespace term_event

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Sends bytes as they are; a frame is one call.
  virtual void write(std::string_view bytes) = 0;
  // Waits for input at most `timeout`, or with none until input or a
  // signal (an event) comes; returns how many bytes were read, 0 when none
  // came.
  virtual std::size_t read(char* buffer, std::size_t capacity,
                           std::optional<std::chrono::milliseconds> timeout) = 0;
  virtual TermSize size() = 0;
  // The events (term_event bits) since the last call; clears them.
  virtual unsigned take_events() = 0;
  // The signal behind term_event::Terminate.
  virtual int terminate_signal() const = 0;
  // The byte the terminal sends for its erase key (termios VERASE).
  virtual std::uint8_t erase_byte() const = 0;
  // Whether glyphs may be sent as UTF-8; otherwise plain ASCII stand-ins.
  virtual bool utf8() const = 0;
};

}  // namespace kestra
