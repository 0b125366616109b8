#pragma once
// The whole interactive program in a test: a scripted keyboard, virtual
// time, the in-memory screen and a private working directory.
//
//   ProgramRun run;
//   run.dir.write_file("a.txt", "text\r\n");
//   run.play("<enter>o a.txt<enter>a.ws<enter>");
//   EXPECT_EQ(run.row(3), "...");
//
// Every pause the program takes (the pause after an echoed key, a tone that
// must end first) keeps a snapshot of the screen, so a test can see what
// was on view just before the next screen replaced it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "platform/clock.h"
#include "platform/scripted_terminal.h"
#include "platform/read_ahead.h"
#include "platform/write_behind_fs.h"
#include "support/faulty_fs.h"
#include "support/locked_fs.h"
#include "support/temp_dir.h"

namespace kestra::test {

// A clock that keeps a copy of the screen each time the program sleeps.
class SnapshotClock final : public Clock {
 public:
  SnapshotClock(FakeClock& clock, const Console& console) : clock_(clock), console_(console) {}
  time_point now() override { return clock_.now(); }
  void sleep_until(time_point when) override;

  std::vector<std::string> snapshots;

 private:
  FakeClock& clock_;
  const Console& console_;
};

class ProgramRun {
 public:
  // `written_behind`: the output goes through the write-behind file system
  // that main() gives the program, over the fault-injecting one, and the
  // input is read ahead, as main() has them where a core is spare.
  // `block`: how much of a file is read or written at once; `blocks_ahead`:
  // how many blocks the output may be behind (main() lets it be three).
  explicit ProgramRun(bool written_behind = false, std::size_t block = DefaultBlockSize,
                      std::size_t blocks_ahead = 3);

  // Plays the key tokens (see support/script.h) and runs the program until
  // it ends or waits for a key that the script does not give.
  void play(std::string_view tokens);

  // The row's text with trailing blanks cut, rows from 1.
  std::string row(int r) const;
  // Rows `first` to `last`, each with trailing blanks cut and a line end,
  // for comparing a block of the screen with one raw string.
  std::string rows(int first, int last) const;
  // The first row, from the top, that holds `text`; 0 when none does.
  int find_row(std::string_view text) const;
  // Whether any snapshot or the screen now shows `text`.
  bool ever_showed(std::string_view text) const;
  // How many times the terminal's bell was rung.
  std::size_t beeps() const;

  TempDir dir;
  WorkingDirectory cwd{dir.path()};
  FakeClock fake_clock;
  ScriptedTerminal terminal{fake_clock};
  Console console;
  SnapshotClock clock{fake_clock, console};
  Ui ui{console, terminal, clock};
  FaultyFs fs;
  LockedFs locked_fs{fs};
  std::unique_ptr<WriteBehindFs> behind;
  // What the program is given: `fs`, or `behind` over it.
  HostFs& program_fs;
  Drives drives;
  // With `behind`: the program's inputs read through it.
  std::optional<ReadAhead> ahead;
  Channels channels;

  // How the program ended; none when it still waited for a key.
  std::optional<RunOutcome> outcome;
};

}  // namespace kestra::test
