#pragma once
// The real terminal: termios raw mode and ANSI sequences on standard input
// and output. Taking the terminal is a stack of steps, each with its undo;
// giving it back runs the undos in reverse, on every way out:
//
// - restore() (also from the destructor and from std::atexit);
// - SIGTERM, SIGHUP, SIGQUIT: reported as term_event::Terminate, so the
//   program closes its files, restores and then dies by the same signal
//   (reraise_signal); a second such signal restores at once and dies;
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT (std::terminate too): restores
//   at once from precomputed bytes, async-signal-safe, and dies;
// - Ctrl-Z (SIGTSTP): gives the terminal back, stops, and on fg takes it
//   again and reports term_event::Redraw.
//
// SIGINT is the Break key (term_event::BreakKey); SIGWINCH reports
// term_event::Resize. The handlers only set flags and write a byte to a
// pipe that wakes read(); the emergency restore is the one exception.
//
// Ctrl-C and Ctrl-\ arrive as the bytes 3 and 28 (their signals are off);
// Ctrl-Z keeps its job-control meaning.
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace kestra {

class PosixTerminal final : public Terminal {
 public:
  // Takes the terminal on standard input and output. None, with `why_not`
  // telling the user why, when they are not a terminal or cannot be set up.
  static std::unique_ptr<PosixTerminal> open(std::string& why_not);
  // Whether standard input and output are both a terminal.
  static bool available();

  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Gives the terminal back as it was; the second call does nothing.
  void restore();
  // Writes text to the ordinary screen once restore() has run: the end
  // reports that stay on view. Line ends as the text has them.
  void write_plain(std::string_view text);

  // Terminal
  void write(std::string_view bytes) override;
  std::size_t read(char* buffer, std::size_t capacity,
                   std::optional<std::chrono::milliseconds> timeout) override;
  TermSize size() override;
  unsigned take_events() override;
  int terminate_signal() const override;
  std::uint8_t erase_byte() const override { return erase_; }
  bool utf8() const override { return utf8_; }

 private:
  PosixTerminal() = default;
  void enter();
  void leave();
  void suspend();

  std::uint8_t erase_ = 127;
  bool utf8_ = false;
  bool entered_ = false;
  bool restored_ = false;
};

// Dies by `signal` with its default action (after the terminal was given
// back), so the parent sees the true cause.
[[noreturn]] void reraise_signal(int signal);

// Whether the locale's characters are UTF-8 (LC_ALL, LC_CTYPE, LANG).
bool locale_is_utf8();

}  // namespace kestra
