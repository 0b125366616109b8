#pragma once
// The console's I/O side: keys in, frames out, the bell, tones and the
// pauses, on a Terminal and a Clock. The Console itself stays a pure model;
// the Ui holds what the PC kept beside the screen: the pending Ctrl-Break
// mark and the clock of the tone now sounding.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"
#include "platform/mark_sink.h"
#include "platform/render.h"
#include "platform/terminal.h"
#include "platform/write_watch.h"

namespace kestra {

class Ui final : public MarkSink, public WriteWatch {
 public:
  Ui(Console& console, Terminal& terminal, Clock& clock);
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  // The most marks between two looks at the clock.
  static constexpr unsigned MaxTickStride = 512;

  Console& console() { return console_; }
  Clock& clock() { return clock_; }

  // The next key typed, or none. A pending break comes back as the byte 3
  // (Ctrl-C), before any key typed ahead. Draws the screen first and, when
  // no key waits, sleeps until a key, a signal or a resize comes (or the
  // decoder's Esc timeout is due); so it returns none only after one of
  // those, and waiting loops neither spin nor wake while nothing happens.
  //
  // Keys typed ahead wait in a queue that, as the PC's keyboard buffer,
  // keeps at most 15 keys while the program is busy (a pause, a tone it
  // waits for, the screens drawn after them, a conversion): a key beyond
  // those is dropped, with one bell for a burst of them. While the program
  // waits for keys, it takes every key that comes, so a paste into the line
  // entry fills it.
  Key poll_key();

  // 800 Hz for 0.22 s; waits for a tone still sounding, then consumes a
  // pending break (throws BreakRequest).
  void beep();
  // A beep for each bell that the console's output rang since the last
  // call. Called right after a console operation whose text may hold byte
  // 7, so a pending break is found where the bell rang.
  void sound_bells();
  // A refused key: 1000 Hz then 500 Hz, 0.055 s each.
  void error_chirp();
  // The short pause after an echoed key.
  void pause();
  // The program goes off to work (a conversion) until it next waits for a
  // key; keys typed meanwhile are kept as the PC's buffer keeps them.
  void begin_work();

  // Consumes the pending break; true when there was one.
  bool consume_break();
  bool break_pending() const { return break_pending_; }
  // When the tone now sounding ends; none when silent.
  std::optional<Clock::time_point> tone_until() const { return tone_until_; }

  // Draws every change now.
  void present();
  // For long work: a frame at most every 50 ms, and signals acted on.
  void tick() {
    if (++ticks_ >= tick_stride_) look_at_the_clock();
  }

  // The converters' marks in the interactive program. Most are one byte
  // that rings no bell and fits on the row: from begin_work() on they
  // come through a window (see MarkSink::mark) with room for those before
  // the next look at the clock, and are shown as the console would show
  // each, a window at a time.
  void print_text(std::string_view text) override;
  void print_line(std::string_view text) override;
  // The marks that mark() left in the window, shown (or held); the driver
  // calls this before it uses the console itself after a conversion.
  void take_marks() { take_window(); }

  // The output's writes: marks made after a block was handed over are
  // held until it is known written, and dropped if it failed, so the
  // screen shows no progress past the write that failed, as when each
  // write is made before the conversion goes on. Each block holds the
  // marks made from its hand-over to the next one.
  void handed_over() override {
    take_window();
    held_.emplace_back();
  }
  void written() override;
  void lost() override;

 private:
  void print_any_text(std::string_view text);
  // A text kept with the marks of the block handed over last.
  void hold(std::string_view text, bool line);
  // The marks in the window, counted as ticks, go where print_text would
  // have put them; the window opened again.
  void take_window() {
    if (window_ != window_marks_) show_window();
  }
  void show_window();
  // The window, with room for the marks before the next look at the
  // clock is due: that mark comes the general way.
  // No room where the count has reached the stride, however it got there.
  void open_window() {
    window_ = window_marks_;
    window_end_ = windowed_ && ticks_ + 1 < tick_stride_ ? window_marks_ + (tick_stride_ - 1 - ticks_)
                                                          : window_marks_;
  }
  // A mark given to the console, its bells sounded.
  void show_text(std::string_view text, bool line);
  // What was held, in the order it came.
  struct HeldText {
    std::string plain;  // one-byte marks before the text
    std::string text;
    bool line;
  };
  // The marks made after a block was handed over, until the next one was.
  struct HeldBlock {
    std::vector<HeldText> texts;
    std::string plain;  // one-byte marks after the texts
  };
  // tick() every tick_stride_ ticks.
  void look_at_the_clock();
  // A terminal has one bell for every pitch: `ring` says whether this tone
  // rings it.
  void tone(Clock::duration length, bool ring);
  void wait_for_tone();
  // Reads what the terminal has, waiting at most `timeout` (with none,
  // until input or a signal), and queues the keys decoded; returns the
  // bytes read.
  std::size_t pump(std::optional<std::chrono::milliseconds> timeout);
  // Everything the terminal holds, typed while the program was busy.
  void take_typed_ahead();
  void admit(Key key);
  // Keys beyond the typed-ahead limit are dropped from here on.
  void busy();
  // A key was dropped: the bell, once a burst.
  void dropped();
  void take_events();
  // present() when the screen changed since the last frame.
  void refresh();

  Console& console_;
  Terminal& terminal_;
  Clock& clock_;
  KeyDecoder decoder_;
  Renderer renderer_;
  bool break_pending_ = false;  // Ctrl-Break pressed and not yet consumed
  std::optional<Clock::time_point> tone_until_;
  std::deque<Key> keys_;   // typed ahead, oldest first
  bool key_wait_ = true;   // waiting for keys, not busy, since the last poll
  Clock::time_point last_frame_{};
  unsigned ticks_ = 0;
  unsigned tick_stride_ = 1;  // ticks between looks at the clock
  Clock::time_point last_tick_check_{};
  std::uint64_t drawn_version_ = 0;
  bool stale_ = true;              // the terminal does not show the console
  bool chirped_in_burst_ = false;  // keys typed ahead have had their chirp
  bool dropped_in_burst_ = false;  // keys dropped from a burst have had their bell
  // Oldest first, one for each block handed over and not yet known
  // written: while there is one, marks wait.
  std::deque<HeldBlock> held_;
  bool windowed_ = false;   // marks come through the window
  char8_t window_marks_[MaxTickStride] = {};
};

}  // namespace kestra
