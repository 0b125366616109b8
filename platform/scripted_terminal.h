#pragma once
// A terminal for tests: what the user does is a script played in order
// (bytes typed, virtual time passing, signals, resizes), and everything the
// program writes is recorded. Time is a FakeClock that reads advance instead
// of sleeping, so no test waits.
//
//   FakeClock clock;
//   ScriptedTerminal term(clock);
//   term.type("x");                       // as the terminal sends it
//   term.wait(std::chrono::milliseconds(100));
//   term.send_break();                    // as SIGINT would
//   term.press("\x1b[A");                 // Up, once the program waits
//
// Bytes typed in one type() call arrive together, with the next read: a
// paste, or keys typed ahead while the program is busy. A press() is a key
// typed by a user who waits for the program: it arrives only when the
// program waits for input (a read with a timeout), one key per read. A
// wait() between two calls lets the key decoder tell a lone Esc from the
// start of a sequence.
// An event (break, resize, terminate) takes effect when a read reaches it.
// Once the script is played out, a program that goes on waiting for input
// for `idle_limit` of virtual time, or with no timeout at all, gets
// ScriptEnded, so a test of the whole program ends instead of hanging.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/terminal.h"

namespace kestra {

// Not a std::exception, so no handler of the program's failures takes it.
struct ScriptEnded {};

class ScriptedTerminal final : public Terminal {
 public:
  explicit ScriptedTerminal(FakeClock& clock, TermSize size = {});

  // The script.
  void type(std::string_view bytes);
  void press(std::string_view key_bytes);
  void wait(Clock::duration length);
  void send_break();
  void send_resize(TermSize size);
  void send_terminate(int signal = SIGTERM);
  void send_redraw();  // as after Ctrl-Z and fg
  bool script_done() const { return steps_.empty(); }

  void set_size(TermSize size) { size_ = size; }
  void set_erase_byte(std::uint8_t byte) { erase_ = byte; }
  void set_utf8(bool utf8) { utf8_ = utf8; }
  void set_idle_limit(Clock::duration limit) { idle_limit_ = limit; }

  // How many times the program waited for input: reads with a timeout, or
  // with none (asleep until input or an event).
  std::size_t waits() const { return waits_; }

  // What the program wrote, all of it, and in how many write calls.
  const std::string& output() const { return output_; }
  std::size_t writes() const { return writes_; }
  void clear_output() {
    output_.clear();
    writes_ = 0;
  }

  // Terminal
  void write(std::string_view bytes) override;
  std::size_t read(char* buffer, std::size_t capacity,
                   std::optional<std::chrono::milliseconds> timeout) override;
  TermSize size() override { return size_; }
  unsigned take_events() override;
  int terminate_signal() const override { return signal_; }
  std::uint8_t erase_byte() const override { return erase_; }
  bool utf8() const override { return utf8_; }

 private:
  struct Step {
    enum Kind { bytes, key, pause, event } kind;
    std::string data;
    Clock::duration length{};
    unsigned events = 0;
    TermSize size{};
    int signal = 0;
  };

  FakeClock& clock_;
  std::deque<Step> steps_;
  TermSize size_;
  std::uint8_t erase_ = 127;
  bool utf8_ = true;
  unsigned events_ = 0;
  int signal_ = 0;
  Clock::duration idle_limit_ = std::chrono::seconds(10);
  Clock::duration idle_{};
  long idle_reads_ = 0;
  std::string output_;
  std::size_t writes_ = 0;
  std::size_t waits_ = 0;
};

}  // namespace kestra
