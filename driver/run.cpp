// The interactive program from start-up to its end. Every way out comes
// back here as an exception, so the files are closed in one place and the
// caller can give the terminal back.
#include <new>

#include "driver/program.h"
#include "platform/places.h"
#include "platform/program_end.h"

namespace kestra {
namespace {

void close_quietly(Channels& channels) {
  try {
    channels.close_all();
  } catch (const Failure&) {
    // The program is ending already; nothing more can be reported.
  }
}

RunOutcome break_end(Program& p) {
  Console& c = p.console;
  c.line_end();
  c.print_text("*Break*");
  c.line_end();
  close_quietly(p.channels);
  c.set_cursor_visible(true);
  p.ui.present();
  return RunOutcome{130, "\n*Break*\n", 0};
}

}  // namespace

RunOutcome run_interactive(Console& console, Ui& ui, Channels& channels, HostFs& fs,
                           const Drives& drives) {
  Program p{console, ui, channels, fs, drives, ConversionMode::None, {}, {}};
  try {
    start_up(p);
  } catch (const NormalEnd&) {
    return RunOutcome{0, "", 0};
  } catch (const BreakRequest&) {
    return break_end(p);
  } catch (const TerminateRequest& request) {
    close_quietly(channels);
    return RunOutcome{128 + request.signal, "", request.signal};
  } catch (const std::bad_alloc&) {
    // Any failure the dialogue does not recover from ends here: recover
    // has said so by letting it through.
    return failure_report(p, Failure(error::OutOfMemory, place::OutOfMemory));
  } catch (const Failure& failure) {
    return failure_report(p, failure);
  }
}

}  // namespace kestra
