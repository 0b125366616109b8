#include "platform/ui.h"

#include <algorithm>
#include <utility>

#include "platform/program_end.h"

namespace kestra {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds FrameInterval{50};
constexpr unsigned TicksPerCheck = 512;
static_assert(TicksPerCheck <= Ui::MaxTickStride);
// Marks come fast when this many come in a millisecond: the clock is then
// looked at every TicksPerCheck of them, at most 8 ms apart.
constexpr unsigned FastTicksPerMs = 64;

constexpr Clock::duration BeepLength = std::chrono::microseconds(220'000);
constexpr Clock::duration ChirpLength = std::chrono::microseconds(55'000);
constexpr Clock::duration PauseLength = milliseconds(60);

// The PC's keyboard buffer holds 15 keys; it sounds the bell for a key
// typed while it is full and drops that key.
constexpr std::size_t TypeAheadLimit = 15;

// Bytes taken from the terminal in one read.
constexpr std::size_t ReadSize = 4096;

}  // namespace

Ui::Ui(Console& console, Terminal& terminal, Clock& clock)
    : console_(console),
      terminal_(terminal),
      clock_(clock),
      decoder_(KeyDecoder::Options{.erase_byte = terminal.erase_byte(), .utf8 = terminal.utf8()}),
      renderer_(terminal.utf8()) {
  open_window();  // with no room until the work begins
}

Key Ui::poll_key() {
  take_window();
  take_events();
  if (keys_.empty()) {
    // A burst of keys typed ahead is over.
    chirped_in_burst_ = false;
    dropped_in_burst_ = false;
  }
  refresh();
  if (!key_wait_) {
    // What came while the program was busy was typed ahead, all of it.
    take_typed_ahead();
    key_wait_ = true;
  }
  // With no key there, the terminal sleeps until a key or a signal comes,
  // or until the key decoder must settle an Esc: nothing else is due while
  // the program waits for a key, so an idle program never wakes.
  std::optional<milliseconds> wait = milliseconds(0);
  if (keys_.empty() && !break_pending_) {
    wait.reset();
    if (auto deadline = decoder_.deadline()) {
      const auto left = std::chrono::ceil<milliseconds>(*deadline - clock_.now());
      wait = std::max(left, milliseconds(0));
    }
  }
  pump(wait);  // returns as soon as bytes or a signal come
  if (consume_break()) return Key::character('\x03');  // before any key typed ahead
  if (keys_.empty()) return {};
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void Ui::beep() {
  take_window();
  wait_for_tone();
  if (consume_break()) throw BreakRequest{};
  tone(BeepLength, true);
}

void Ui::sound_bells() {
  for (int rings = console_.take_rings(); rings > 0; --rings) beep();
}

void Ui::error_chirp() {
  take_window();
  if (chirped_in_burst_) return;
  pump(milliseconds(0));
  if (!keys_.empty()) {
    // Keys typed ahead (a paste, a held key): one short chirp for the lot,
    // and nothing waits, or a long paste would take minutes.
    chirped_in_burst_ = true;
    tone(ChirpLength, true);
    return;
  }
  wait_for_tone();
  tone(ChirpLength, true);  // 1000 Hz
  wait_for_tone();
  tone(ChirpLength, false);  // 500 Hz
}

void Ui::pause() {
  take_window();
  refresh();
  busy();
  clock_.sleep_until(clock_.now() + PauseLength);
}

void Ui::begin_work() {
  take_window();
  busy();
  windowed_ = true;
  open_window();
}

bool Ui::consume_break() {
  take_events();
  if (!break_pending_) return false;
  break_pending_ = false;
  return true;
}

void Ui::present() {
  take_window();
  const std::string bytes = renderer_.render(capture_frame(console_, terminal_.size()));
  if (!bytes.empty()) terminal_.write(bytes);
  drawn_version_ = console_.version();
  stale_ = false;
  last_frame_ = clock_.now();
}

void Ui::look_at_the_clock() {
  ticks_ = 0;
  const auto now = clock_.now();
  // Marks that come fast are sampled; slow ones are seen at once, so a
  // slow disk still shows its progress.
  const auto fast = std::chrono::duration_cast<Clock::duration>(
      std::chrono::microseconds(1000) * tick_stride_ / FastTicksPerMs);
  tick_stride_ = now - last_tick_check_ < fast ? TicksPerCheck : 1;
  last_tick_check_ = now;
  take_events();
  if (now - last_frame_ >= FrameInterval) refresh();
}

void Ui::print_text(std::string_view text) {
  take_window();
  if (text.size() == 1 && Console::shows_plainly(static_cast<std::uint8_t>(text[0]))) {
    if (!held_.empty()) held_.back().plain += text[0];
    else console_.put_plain(static_cast<std::uint8_t>(text[0]));
    tick();
    open_window();
    return;
  }
  print_any_text(text);
}

void Ui::show_window() {
  const auto n = static_cast<std::size_t>(window_ - window_marks_);
  const std::string_view marks(reinterpret_cast<const char*>(window_marks_), n);
  if (!held_.empty()) held_.back().plain += marks;
  else console_.put_plain_run(marks);
  // The window had room for fewer than would make a look at the clock due.
  ticks_ += static_cast<unsigned>(n);
  open_window();
}

void Ui::print_any_text(std::string_view text) {
  if (!held_.empty()) hold(text, false);
  else show_text(text, false);
  tick();
  open_window();
}

void Ui::print_line(std::string_view text) {
  take_window();
  if (!held_.empty()) hold(text, true);
  else show_text(text, true);
  tick();
  open_window();
}

void Ui::show_text(std::string_view text, bool line) {
  if (line) console_.print_line(text);
  else console_.print_text(text);
  sound_bells();
}

void Ui::hold(std::string_view text, bool line) {
  HeldBlock& b = held_.back();
  b.texts.push_back({std::exchange(b.plain, {}), std::string(text), line});
}

void Ui::written() {
  take_window();
  if (held_.empty()) return;
  // Taken out first: a bell that ends the program leaves nothing held, of
  // this block or of those after it.
  const HeldBlock b = std::move(held_.front());
  held_.pop_front();
  const auto show_plain = [this](const std::string& marks) { console_.put_plain_run(marks); };
  try {
    for (const HeldText& h : b.texts) {
      show_plain(h.plain);
      show_text(h.text, h.line);
    }
  } catch (...) {
    held_.clear();
    throw;
  }
  show_plain(b.plain);
}

void Ui::lost() {
  take_window();
  held_.clear();
}

void Ui::tone(Clock::duration length, bool ring) {
  if (ring) {
    refresh();
    terminal_.write("\a");
  }
  tone_until_ = clock_.now() + length;
}

void Ui::wait_for_tone() {
  if (!tone_until_) return;
  if (clock_.now() < *tone_until_) {
    refresh();
    busy();
    clock_.sleep_until(*tone_until_);
  }
  tone_until_.reset();
}

std::size_t Ui::pump(std::optional<milliseconds> timeout) {
  char buffer[ReadSize];
  const std::size_t n = terminal_.read(buffer, sizeof buffer, timeout);
  const auto now = clock_.now();
  if (n > 0) decoder_.add(std::string_view(buffer, n), now);
  decoder_.timeout(now);
  while (decoder_.has_key()) admit(decoder_.take_key());
  return n;
}

void Ui::take_typed_ahead() {
  // A read that fills the buffer may have left more behind.
  while (pump(milliseconds(0)) == ReadSize) {
  }
}

void Ui::admit(Key key) {
  if (key_wait_ || keys_.size() < TypeAheadLimit) {
    keys_.push_back(key);
  } else {
    dropped();
  }
}

void Ui::busy() {
  key_wait_ = false;
  while (keys_.size() > TypeAheadLimit) {
    keys_.pop_back();  // the PC keeps the keys typed first
    dropped();
  }
}

void Ui::dropped() {
  if (dropped_in_burst_) return;
  dropped_in_burst_ = true;
  refresh();
  terminal_.write("\a");
}

void Ui::take_events() {
  const unsigned events = terminal_.take_events();
  if (events & term_event::BreakKey) break_pending_ = true;
  if (events & (term_event::Resize | term_event::Redraw)) {
    renderer_.invalidate();
    stale_ = true;
  }
  if (events & term_event::Terminate) throw TerminateRequest{terminal_.terminate_signal()};
}

void Ui::refresh() {
  if (stale_ || console_.version() != drawn_version_) present();
}

}  // namespace kestra
