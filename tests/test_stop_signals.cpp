// A stop signal (SIGTERM, SIGHUP) that arrives while a file is converted,
// through the whole program: the conversion stops at its next progress
// mark, the output is closed as close_all leaves it (the data so far, the
// end marker, whole records), the input is untouched, and the program ends
// with the signal for main() to raise again.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

#include "driver/program.h"
#include "platform/clock.h"
#include "platform/read_ahead.h"
#include "platform/scripted_terminal.h"
#include "platform/write_behind_fs.h"
#include "support/neuter_harness.h"
#include "support/script.h"
#include "support/temp_dir.h"

namespace kestra::test {
namespace {

// The scripted terminal, and a signal that comes while the screen shows a
// conversion under way, as a real one does: between two reads, when the
// program looks for events during its work.
class SignalledTerminal final : public Terminal {
 public:
  SignalledTerminal(ScriptedTerminal& keys, const Console& console, int signal, int after_checks)
      : keys_(keys), console_(console), signal_(signal), after_checks_(after_checks) {}

  void write(std::string_view bytes) override { keys_.write(bytes); }
  std::size_t read(char* buffer, std::size_t capacity,
                   std::optional<std::chrono::milliseconds> timeout) override {
    return keys_.read(buffer, capacity, timeout);
  }
  TermSize size() override { return keys_.size(); }
  unsigned take_events() override {
    unsigned events = keys_.take_events();
    if (!sent_ && console_.dump().find("Conversion in progress") != std::string::npos &&
        ++checks_ > after_checks_) {
      sent_ = true;
      events |= term_event::Terminate;
    }
    return events;
  }
  int terminate_signal() const override { return sent_ ? signal_ : keys_.terminate_signal(); }
  std::uint8_t erase_byte() const override { return keys_.erase_byte(); }
  bool utf8() const override { return keys_.utf8(); }
  bool sent() const { return sent_; }

 private:
  ScriptedTerminal& keys_;
  const Console& console_;
  int signal_;
  int after_checks_;
  int checks_ = 0;
  bool sent_ = false;
};

struct Stopped {
  RunOutcome outcome;
  bool signalled = false;
};

// The program in `dir`, the keys played, the signal sent once the
// conversion has looked for events `after_checks` times. `threaded`: as
// main() has it where a core is spare, its input read ahead and its output
// written behind, in small blocks.
Stopped run_with_signal(const TempDir& dir, std::string_view tokens, int signal, int after_checks,
                        bool threaded = false) {
  constexpr std::size_t SmallBlock = 4096;
  WorkingDirectory cwd(dir.path());
  FakeClock clock;
  ScriptedTerminal keys(clock);
  Console console;
  SignalledTerminal terminal(keys, console, signal, after_checks);
  Ui ui(console, terminal, clock);
  PosixFs host;
  std::optional<WriteBehindFs> behind;
  std::optional<ReadAhead> ahead;
  if (threaded) {
    behind.emplace(host, WriteBehindPace::at_the_block(SmallBlock));
    ahead.emplace();
  }
  HostFs& fs = behind ? static_cast<HostFs&>(*behind) : host;
  Drives drives;
  Channels channels(fs, drives, threaded ? SmallBlock : DefaultBlockSize);
  if (ahead) channels.read_ahead_with(&*ahead);
  play(keys, tokens);
  Stopped s;
  try {
    s.outcome = run_interactive(console, ui, channels, fs, drives);
  } catch (const ScriptEnded&) {
    ADD_FAILURE() << "the program went on waiting for keys:\n" << console.dump();
  }
  s.signalled = terminal.sent();
  return s;
}

// Lines enough for a conversion that prints thousands of marks.
std::string long_text() {
  std::string s;
  for (int i = 0; i < 40000; ++i)
    s += "Line " + std::to_string(i) + " of a paragraph\r\n" + (i % 5 == 4 ? "\r\n" : "");
  return s;
}

// Read and written in place, and with the input read ahead and the output
// written behind: then the blocks handed over are written before the end
// marker closes the file.
TEST(StopSignals, MidConversionTheOutputIsClosedAsCloseAllLeavesIt) {
  struct Case {
    const char* what;
    int signal;
    const char* keys;  // from the notice to the output name
    const char* want;  // a file holding the whole conversion, made first
  };
  const Case cases[] = {
      {"SIGTERM, plain to WordStar", SIGTERM, " oin.txt<enter>out.ws<enter>", "want.ws"},
      {"SIGHUP, WordStar to plain", SIGHUP, " whrsin.txt<enter>out.ws<enter>", "want.ws"},
  };
  for (const bool threaded : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (threaded ? ", threaded" : ", in place"));
      TempDir dir;
      const std::string input = long_text();
      dir.write_file("in.txt", input);

      // The whole conversion, for what the stopped one must begin with.
      std::string keys = c.keys;
      keys.replace(keys.find("out.ws"), 6, c.want);
      const Stopped whole = run_with_signal(dir, keys + "<enter>x", c.signal, 1 << 30, threaded);
      ASSERT_EQ(whole.outcome.status, 0);
      const std::string full = dir.read_file(c.want);

      const Stopped stopped = run_with_signal(dir, c.keys, c.signal, 3, threaded);
      ASSERT_TRUE(stopped.signalled);
      EXPECT_EQ(stopped.outcome.status, 128 + c.signal);
      EXPECT_EQ(stopped.outcome.signal, c.signal);
      EXPECT_EQ(stopped.outcome.report, "");

      const std::string out = dir.read_file("out.ws");
      const std::size_t end = out.find('\x1A');
      ASSERT_NE(end, std::string::npos);
      EXPECT_GT(end, 0u);
      EXPECT_LT(end, full.find('\x1A')) << "the conversion was cut short";
      EXPECT_EQ(out, as_closed_file(full.substr(0, end)));
      EXPECT_EQ(dir.read_file("in.txt"), input);
    }
  }
}

}  // namespace
}  // namespace kestra::test
