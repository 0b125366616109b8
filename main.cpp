// kestra: with no arguments the interactive converter on an 80 x 25 text
// screen; with a command, the same conversions as a batch filter.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "batch/run.h"
#include "driver/program.h"
#include "platform/posix_terminal.h"
#include "platform/read_ahead.h"
#include "platform/standard_streams.h"
#include "platform/write_behind_fs.h"

namespace {

int interactive(const kestra::StandardStreams& streams) {
  std::string why_not;
  auto terminal = kestra::PosixTerminal::open(why_not);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", why_not.c_str());
    return 2;
  }
  kestra::SystemClock clock;
  kestra::Console console;
  kestra::Ui ui(console, *terminal, clock);
  kestra::PosixFs host(streams);
  // With a core to spare, the output is written behind the conversion, up
  // to three blocks behind as on the command line, though a failure is
  // reported and the screen kept at the block that failed, and the input is
  // read ahead.
  const bool spare_core = std::thread::hardware_concurrency() >= 2;
  std::optional<kestra::WriteBehindFs> behind;
  std::optional<kestra::ReadAhead> ahead;
  if (spare_core) {
    behind.emplace(host, kestra::WriteBehindPace::at_the_block(kestra::DefaultBlockSize));
    ahead.emplace();
  }
  kestra::HostFs& fs = behind ? static_cast<kestra::HostFs&>(*behind) : host;
  const kestra::Drives drives = kestra::Drives::from_environment();
  kestra::Channels channels(fs, drives);
  if (ahead) channels.read_ahead_with(&*ahead);
  const kestra::RunOutcome outcome = kestra::run_interactive(console, ui, channels, fs, drives);
  terminal->restore();
  if (!outcome.report.empty()) terminal->write_plain(outcome.report);
  if (outcome.signal != 0) kestra::reraise_signal(outcome.signal);
  return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, so that no file can take a closed stream's number.
  const kestra::StandardStreams streams = kestra::secure_standard_streams();
  if (argc == 1) return interactive(streams);
  return kestra::run_batch(argc, argv, streams);
}
