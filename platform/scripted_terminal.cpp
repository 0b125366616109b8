#include "platform/scripted_terminal.h"

#include <algorithm>
#include <cstring>

namespace kestra {

ScriptedTerminal::ScriptedTerminal(FakeClock& clock, TermSize size) : clock_(clock), size_(size) {}

void ScriptedTerminal::type(std::string_view bytes) {
  if (bytes.empty()) return;
  Step s{Step::bytes, std::string(bytes)};
  steps_.push_back(std::move(s));
}

void ScriptedTerminal::press(std::string_view key_bytes) {
  if (key_bytes.empty()) return;
  steps_.push_back(Step{Step::key, std::string(key_bytes)});
}

void ScriptedTerminal::wait(Clock::duration length) {
  Step s{Step::pause, {}};
  s.length = length;
  steps_.push_back(std::move(s));
}

void ScriptedTerminal::send_break() {
  Step s{Step::event, {}};
  s.events = term_event::BreakKey;
  steps_.push_back(std::move(s));
}

void ScriptedTerminal::send_resize(TermSize size) {
  Step s{Step::event, {}};
  s.events = term_event::Resize;
  s.size = size;
  steps_.push_back(std::move(s));
}

void ScriptedTerminal::send_terminate(int signal) {
  Step s{Step::event, {}};
  s.events = term_event::Terminate;
  s.signal = signal;
  steps_.push_back(std::move(s));
}

void ScriptedTerminal::send_redraw() {
  Step s{Step::event, {}};
  s.events = term_event::Redraw;
  steps_.push_back(std::move(s));
}

void ScriptedTerminal::write(std::string_view bytes) {
  output_ += bytes;
  ++writes_;
}

unsigned ScriptedTerminal::take_events() {
  const unsigned e = events_;
  events_ = 0;
  return e;
}

std::size_t ScriptedTerminal::read(char* buffer, std::size_t capacity,
                                   std::optional<std::chrono::milliseconds> timeout) {
  const bool waits = !timeout || *timeout > std::chrono::milliseconds(0);
  if (waits) ++waits_;
  // With no timeout the wait lasts until the next thing the script does.
  Clock::duration left = timeout ? Clock::duration(*timeout) : Clock::duration::max();
  while (!steps_.empty()) {
    Step& s = steps_.front();
    switch (s.kind) {
      case Step::event:
        // Like a signal that wakes the real terminal's wait: the read
        // returns and the events are there to be taken.
        events_ |= s.events;
        if (s.events & term_event::Resize) size_ = s.size;
        if (s.events & term_event::Terminate) signal_ = s.signal;
        steps_.pop_front();
        idle_ = {};
        idle_reads_ = 0;
        return 0;
      case Step::pause:
        if (s.length > left) {
          clock_.advance(left);
          s.length -= left;
          return 0;
        }
        clock_.advance(s.length);
        left -= s.length;
        steps_.pop_front();
        continue;
      case Step::key:
        // The user types the key once the program waits for one.
        if (!waits) return 0;
        [[fallthrough]];
      case Step::bytes: {
        const std::size_t n = std::min(capacity, s.data.size());
        std::memcpy(buffer, s.data.data(), n);
        s.data.erase(0, n);
        if (s.data.empty()) steps_.pop_front();
        idle_ = {};
        idle_reads_ = 0;
        return n;
      }
    }
  }
  // Played out: the program waits for a key that will never come. A loop
  // that only ever polls without waiting is caught by counting.
  if (!timeout) throw ScriptEnded{};
  clock_.advance(left);
  idle_ += left;
  if (idle_ >= idle_limit_ || ++idle_reads_ > 10'000'000) throw ScriptEnded{};
  return 0;
}

}  // namespace kestra
