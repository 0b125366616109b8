#include "support/program_run.h"

#include <algorithm>

#include "support/script.h"

namespace kestra::test {

void SnapshotClock::sleep_until(time_point when) {
  snapshots.push_back(console_.dump());
  clock_.sleep_until(when);
}

namespace {

std::unique_ptr<WriteBehindFs> behind_if(bool written_behind, HostFs& inner, std::size_t block,
                                         std::size_t blocks_ahead) {
  if (!written_behind) return nullptr;
  return std::make_unique<WriteBehindFs>(inner, WriteBehindPace::at_the_block(block, blocks_ahead));
}

}  // namespace

ProgramRun::ProgramRun(bool written_behind, std::size_t block, std::size_t blocks_ahead)
    : behind(behind_if(written_behind, locked_fs, block, blocks_ahead)),
      program_fs(behind ? static_cast<HostFs&>(*behind) : fs),
      channels(program_fs, drives, block) {
  if (behind) channels.read_ahead_with(&ahead.emplace());
}

void ProgramRun::play(std::string_view tokens) {
  kestra::play(terminal, tokens);
  try {
    outcome = run_interactive(console, ui, channels, program_fs, drives);
  } catch (const ScriptEnded&) {
    outcome.reset();
  }
}

std::string ProgramRun::row(int r) const {
  std::string text = console.row_text(r);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ProgramRun::rows(int first, int last) const {
  std::string text;
  for (int r = first; r <= last; ++r) text += row(r) + "\n";
  return text;
}

int ProgramRun::find_row(std::string_view text) const {
  for (int r = 1; r <= Console::Rows; ++r)
    if (console.row_text(r).find(text) != std::string::npos) return r;
  return 0;
}

bool ProgramRun::ever_showed(std::string_view text) const {
  if (console.dump().find(text) != std::string::npos) return true;
  for (const std::string& s : clock.snapshots)
    if (s.find(text) != std::string::npos) return true;
  return false;
}

std::size_t ProgramRun::beeps() const {
  const std::string& out = terminal.output();
  return static_cast<std::size_t>(std::count(out.begin(), out.end(), '\a'));
}

}  // namespace kestra::test
