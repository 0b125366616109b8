#include "platform/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>

#include "platform/keys.h"
#include "platform/program_end.h"
#include "platform/scripted_terminal.h"
#include "support/key_names.h"
#include "support/script.h"

namespace kestra {
namespace {

using namespace std::chrono_literals;

std::size_t count(const std::string& haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

class UiTest : public ::testing::Test {
 protected:
  // Polls like the program's waiting loops do, until a key comes.
  Key next_key() {
    for (int i = 0; i < 10000; ++i) {
      const Key k = ui.poll_key();
      if (!k.none()) return k;
    }
    ADD_FAILURE() << "no key came";
    return {};
  }

  // A signal that comes while the program does something else: the next
  // look at the terminal's events sees it.
  void signal_arrives() { terminal.read(nullptr, 0, 0ms); }

  // Polls like the program's waiting loops do until it waits with nothing
  // more to come; the keys it took.
  std::string poll_to_the_end() {
    std::string keys;
    try {
      for (;;) keys += ui.poll_key().text();
    } catch (const ScriptEnded&) {
    }
    return keys;
  }

  FakeClock clock;
  ScriptedTerminal terminal{clock};
  Console console;
  Ui ui{console, terminal, clock};
};

TEST_F(UiTest, KeysComeOneAtATimeInTheOrderTyped) {
  play(terminal, "ab<left><f1><bs><ctrl-end>é<enter>");
  const Key expected[] = {Key::character('a'),
                          Key::character('b'),
                          Key::extended(PcKey::Left),
                          Key::extended(PcKey::F1),
                          Key::character('\x08'),
                          Key::extended(PcKey::End, Modifier::Ctrl),
                          Key::character('\x82'),
                          Key::character('\r')};
  for (const Key& key : expected) EXPECT_EQ(next_key(), key);
  EXPECT_THROW(ui.poll_key(), ScriptEnded) << "no key left: the wait goes on";
}

TEST_F(UiTest, WaitingForAKeySleepsUntilItComesInOneWait) {
  const auto start = clock.now();
  terminal.wait(std::chrono::hours(1));
  terminal.press("a");
  EXPECT_EQ(ui.poll_key(), Key::character('a'));
  EXPECT_EQ(clock.now() - start, std::chrono::hours(1));
  EXPECT_EQ(terminal.waits(), 1u) << "no wake-up in the hour";
}

TEST_F(UiTest, AnEscWaitsForItsTimeoutAndNoLonger) {
  terminal.press("\x1b");
  terminal.wait(std::chrono::hours(1));
  terminal.press("x");
  EXPECT_EQ(ui.poll_key(), Key{}) << "an Esc that may begin a sequence";
  const auto esc_came = clock.now();
  EXPECT_EQ(ui.poll_key(), Key::character('\x1b'));
  EXPECT_EQ(clock.now() - esc_came, 40ms) << "woken for the Esc timeout";
  EXPECT_EQ(ui.poll_key(), Key::character('x'));
  EXPECT_EQ(clock.now() - esc_came, std::chrono::hours(1));
  EXPECT_EQ(terminal.waits(), 3u) << "for the Esc, its timeout and the x";
}

TEST_F(UiTest, ASignalOrAResizeEndsTheWait) {
  terminal.wait(std::chrono::minutes(5));
  terminal.send_resize({30, 100});
  terminal.wait(std::chrono::minutes(5));
  terminal.send_break();
  const auto start = clock.now();
  EXPECT_EQ(ui.poll_key(), Key{}) << "the resize ends the wait";
  EXPECT_EQ(clock.now() - start, std::chrono::minutes(5));
  EXPECT_EQ(ui.poll_key(), Key::character('\x03')) << "the break comes as Ctrl-C";
  EXPECT_EQ(clock.now() - start, std::chrono::minutes(10));
  EXPECT_EQ(terminal.waits(), 2u);
}

TEST_F(UiTest, LoneEscIsTheEscKeyAndKeepsWhatFollows) {
  play(terminal, "<esc><wait>O<esc>x");
  EXPECT_EQ(next_key(), Key::character('\x1b'));
  EXPECT_EQ(next_key(), Key::character('O'));
  EXPECT_EQ(next_key(), Key::character('\x1b'));
  EXPECT_EQ(next_key(), Key::character('x'));
}

TEST_F(UiTest, BreakComesAsCtrlCBeforeKeysTypedAhead) {
  terminal.type("ab");
  terminal.send_break();
  EXPECT_EQ(next_key(), Key::character('a'));  // read together with b, before the break
  EXPECT_EQ(next_key(), Key::character('\x03'));
  EXPECT_FALSE(ui.break_pending());
  EXPECT_EQ(next_key(), Key::character('b'));
}

TEST_F(UiTest, PollKeyDrawsTheScreenFirst) {
  console.print_text("Choose:");
  play(terminal, "abc");
  EXPECT_EQ(next_key(), Key::character('a'));
  EXPECT_NE(terminal.output().find("Choose:"), std::string::npos);
  const std::size_t writes = terminal.writes();
  EXPECT_EQ(next_key(), Key::character('b'));
  EXPECT_EQ(next_key(), Key::character('c'));
  EXPECT_EQ(terminal.writes(), writes) << "no new frame when nothing changed";
}

TEST_F(UiTest, SecondBeepWaitsForTheFirstTone) {
  ui.beep();
  const auto first = clock.now();
  ui.beep();
  EXPECT_EQ(clock.now() - first, 220ms);
  EXPECT_EQ(count(terminal.output(), "\a"), 2u);
  ASSERT_TRUE(ui.tone_until());
  EXPECT_EQ(*ui.tone_until(), clock.now() + 220ms) << "the tone sounds on";
}

TEST_F(UiTest, BeepAfterTheToneEndedDoesNotWait) {
  ui.beep();
  clock.advance(1s);
  const auto before = clock.now();
  ui.beep();
  EXPECT_EQ(clock.now(), before);
}

TEST_F(UiTest, BeepWithABreakPendingEndsTheProgram) {
  terminal.send_break();
  EXPECT_EQ(next_key(), Key::character('\x03'));  // seen and returned as Ctrl-C, then cleared
  EXPECT_FALSE(ui.break_pending());
  terminal.send_break();
  signal_arrives();
  EXPECT_THROW(ui.beep(), BreakRequest);
  EXPECT_FALSE(ui.break_pending());
  EXPECT_EQ(count(terminal.output(), "\a"), 0u);
}

TEST_F(UiTest, BellByteInTextBeepsWhenTheUiSoundsTheBells) {
  console.print_text("a\ab");
  EXPECT_EQ(console.cursor_column(), 3);
  EXPECT_EQ(count(terminal.output(), "\a"), 0u) << "the console only counts the ring";
  ui.sound_bells();
  EXPECT_EQ(count(terminal.output(), "\a"), 1u);
  EXPECT_EQ(console.rings(), 0);
  ui.sound_bells();
  EXPECT_EQ(count(terminal.output(), "\a"), 1u) << "each ring sounds once";

  // Two bells are two beeps, the second after the first tone.
  const auto start = clock.now();
  console.print_text("\a\a");
  ui.sound_bells();
  EXPECT_EQ(count(terminal.output(), "\a"), 3u);
  EXPECT_EQ(clock.now() - start, 220ms + 220ms);

  // Marks printed through the Ui sound their bells at once.
  ui.print_text("\a");
  EXPECT_EQ(count(terminal.output(), "\a"), 4u);
}

TEST_F(UiTest, ABellFindsAPendingBreakWhereItRang) {
  console.print_text("x\a");
  terminal.send_break();
  signal_arrives();
  EXPECT_THROW(ui.sound_bells(), BreakRequest);
  EXPECT_FALSE(ui.break_pending());
  EXPECT_EQ(count(terminal.output(), "\a"), 0u);
}

TEST_F(UiTest, ErrorChirpIsTwoShortTonesEachWaitingForTheLast) {
  const auto start = clock.now();
  ui.error_chirp();
  EXPECT_EQ(clock.now() - start, 55ms) << "the second tone waits for the first";
  ASSERT_TRUE(ui.tone_until());
  EXPECT_EQ(*ui.tone_until(), clock.now() + 55ms);
  ui.error_chirp();
  EXPECT_EQ(clock.now() - start, 165ms);
  EXPECT_EQ(count(terminal.output(), "\a"), 2u) << "one bell per chirp";
}

TEST_F(UiTest, AFloodOfRefusedKeysDoesNotFreezeAndChirpsOnce) {
  std::string paste;
  for (int i = 0; i < 10000; ++i) paste += "\x1b[A";  // keys that get refused
  terminal.type(paste);
  const auto start = clock.now();
  for (int i = 0; i < 10000; ++i) {
    EXPECT_EQ(next_key(), Key::extended(PcKey::Up));
    ui.error_chirp();
  }
  EXPECT_LT(clock.now() - start, 1s);
  EXPECT_EQ(count(terminal.output(), "\a"), 1u);

  play(terminal, "<wait><up>");  // later, a key on its own chirps again
  next_key();
  ui.error_chirp();
  EXPECT_EQ(count(terminal.output(), "\a"), 2u);
}

TEST_F(UiTest, WhileWaitingForKeysEveryKeyThatComesIsTaken) {
  terminal.type(std::string(40, 'k'));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(next_key(), Key::character('k')) << i;
  EXPECT_EQ(count(terminal.output(), "\a"), 0u);
}

TEST_F(UiTest, KeysTypedWhileTheProgramIsBusyAreKeptFifteenAtMost) {
  struct Case {
    const char* what;
    bool typed_before_the_pause;  // else during it, read at the next key wait
  };
  const Case cases[] = {{"already queued when the pause begins", true},
                        {"typed during the pause", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock time;
    ScriptedTerminal term(time);
    Console screen;
    Ui busy_ui(screen, term, time);
    term.type("a");
    if (c.typed_before_the_pause) term.type("bcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(busy_ui.poll_key(), Key::character('a'));
    if (!c.typed_before_the_pause) term.type("bcdefghijklmnopqrstuvwxyz");
    busy_ui.pause();
    std::string taken;
    try {
      for (;;) taken += busy_ui.poll_key().text();
    } catch (const ScriptEnded&) {
    }
    EXPECT_EQ(taken, "bcdefghijklmnop") << "the first 15 typed ahead";
    EXPECT_EQ(count(term.output(), "\a"), 1u) << "one bell for the keys dropped";
  }
}

TEST_F(UiTest, EachBurstOfDroppedKeysRingsOnce) {
  for (int burst = 1; burst <= 3; ++burst) {
    ui.pause();
    terminal.type(std::string(30, 'z'));
    EXPECT_EQ(poll_to_the_end(), std::string(15, 'z')) << burst;
    EXPECT_EQ(count(terminal.output(), "\a"), static_cast<std::size_t>(burst));
  }
}

TEST_F(UiTest, PauseShowsTheScreenAndWaits) {
  console.print_text("O");
  const auto start = clock.now();
  ui.pause();
  EXPECT_EQ(clock.now() - start, 60ms);
  EXPECT_NE(terminal.output().find('O'), std::string::npos);
}

TEST_F(UiTest, AMillionMarksAreAFewFramesNotAMillion) {
  for (int i = 0; i < 1'000'000; ++i) {
    ui.print_text("H");
    clock.advance(1us);  // a second of work in all
  }
  EXPECT_GE(terminal.writes(), 10u) << "the marks are seen while the work goes on";
  EXPECT_LE(terminal.writes(), 21u) << "at most one frame every 50 ms";
}

TEST_F(UiTest, SlowMarksAreShownAsTheyCome) {
  ui.present();
  for (int i = 0; i < 10; ++i) {
    clock.advance(1s);  // a slow disk
    ui.print_text("H");
    EXPECT_EQ(console.row_text(1).substr(0, i + 1), std::string(i + 1, 'H'));
    EXPECT_EQ(terminal.writes(), static_cast<std::size_t>(i + 2)) << "mark " << i;
  }
}

TEST_F(UiTest, MarksWithoutTimePassingDrawNothingUntilAsked) {
  for (int i = 0; i < 100'000; ++i) ui.print_line("s");
  EXPECT_LE(terminal.writes(), 1u);
  ui.present();
  EXPECT_EQ(console.row_text(23).substr(0, 1), "s");
}

TEST_F(UiTest, ResizeRedrawsWholeAndTooSmallShowsAMessage) {
  console.print_text("menu");
  ui.present();
  terminal.clear_output();
  terminal.send_resize({10, 40});
  poll_to_the_end();
  EXPECT_NE(terminal.output().find("KESTRA needs a terminal"), std::string::npos);
  EXPECT_EQ(terminal.output().find("menu"), std::string::npos);
  terminal.clear_output();
  terminal.send_resize({25, 80});
  poll_to_the_end();
  EXPECT_NE(terminal.output().find("\x1b[2J"), std::string::npos);
  EXPECT_NE(terminal.output().find("menu"), std::string::npos);
}

TEST_F(UiTest, RedrawAfterResumeSendsEverything) {
  console.print_text("menu");
  ui.present();
  terminal.clear_output();
  terminal.send_redraw();
  poll_to_the_end();
  EXPECT_NE(terminal.output().find("menu"), std::string::npos);
}

TEST_F(UiTest, TerminateSignalEndsTheWait) {
  terminal.send_terminate(SIGHUP);
  try {
    for (int i = 0; i < 10; ++i) ui.poll_key();
    FAIL() << "no TerminateRequest";
  } catch (const TerminateRequest& t) {
    EXPECT_EQ(t.signal, SIGHUP);
  }
}

TEST_F(UiTest, TerminateSignalStopsLongWork) {
  terminal.send_terminate(SIGTERM);
  terminal.read(nullptr, 0, 0ms);  // the signal arrives while the work goes on
  EXPECT_THROW(
      for (int i = 0; i < 1000; ++i) ui.print_text("H"), TerminateRequest);
}

TEST_F(UiTest, APlayedOutScriptEndsTheTest) {
  play(terminal, "a");
  EXPECT_EQ(next_key(), Key::character('a'));
  EXPECT_THROW(
      for (;;) ui.poll_key(), ScriptEnded);
}

TEST_F(UiTest, AConsoleOutlivingItsUiOnlyCountsItsBells) {
  Console other;
  {
    Ui temporary(other, terminal, clock);
    temporary.present();
  }
  terminal.clear_output();
  other.put_char(7);  // no Ui behind it any more: nothing is sounded
  EXPECT_EQ(other.rings(), 1);
  EXPECT_EQ(terminal.output(), "");
  EXPECT_EQ(terminal.writes(), 0u);
}

// The marks of a conversion whose output is written behind: those made
// after a block was handed over show once it is known written, in the
// order made, and never if it failed.
TEST_F(UiTest, MarksAfterAHandOverWaitForTheBlockToBeWritten) {
  Console shown;  // the same marks given straight to a console
  const auto both = [&](std::string_view text, bool line) {
    if (line) {
      ui.print_line(text);
      shown.print_line(text);
    } else {
      ui.print_text(text);
      shown.print_text(text);
    }
  };
  both("H", false);
  ui.handed_over();
  const std::string before = console.dump();
  // One-byte marks, longer texts and lines, rows of them.
  for (int i = 0; i < 2000; ++i) {
    both(i % 3 == 0 ? "s" : "H", false);
    if (i % 500 == 7) both("?", true);
    if (i % 700 == 9) both("  a longer message", false);
  }
  EXPECT_EQ(console.dump(), before) << "nothing shows before the block is written";
  ui.present();
  EXPECT_EQ(terminal.output().find("longer"), std::string::npos);
  ui.written();
  EXPECT_EQ(console.dump(), shown.dump());
  EXPECT_EQ(console.cursor_row(), shown.cursor_row());
  EXPECT_EQ(console.cursor_column(), shown.cursor_column());

  // A block that failed: what came after it never shows; marks made when
  // nothing is handed over show at once.
  const std::string at_failure = console.dump();
  ui.handed_over();
  ui.print_text("x");
  ui.print_line("lost line");
  ui.lost();
  EXPECT_EQ(console.dump(), at_failure);
  ui.print_text("y");
  shown.print_text("y");
  EXPECT_EQ(console.dump(), shown.dump());
}

// Blocks handed over one after another, none yet known written: each
// block's marks show once it is, oldest first, and a failure drops the
// marks of the block that failed and of every block after it.
TEST_F(UiTest, EachBlockHandedOverHoldsItsOwnMarks) {
  ui.begin_work();
  const auto rows = [&] { return console.row_text(1).substr(0, 12); };
  ui.mark('a');
  ui.handed_over();
  ui.mark('b');
  ui.print_line("B");
  ui.handed_over();
  ui.mark('c');
  ui.handed_over();
  ui.print_text("d");
  ui.mark('e');
  EXPECT_EQ(rows(), "a           ");
  ui.written();
  EXPECT_EQ(rows(), "abB         ");
  ui.written();
  EXPECT_EQ(console.row_text(2).substr(0, 4), "c   ");
  ui.handed_over();
  ui.mark('f');
  ui.lost();  // the third block failed: d, e and f never show
  EXPECT_EQ(console.row_text(2).substr(0, 4), "c   ");
  ui.mark('g');
  ui.take_marks();
  EXPECT_EQ(console.row_text(2).substr(0, 4), "cg  ");
}

// Marks through the window that begin_work opens: shown as print_text
// shows each, in order with the other texts and the hand-overs, sampled
// when they come fast and seen at once when they come slowly.
TEST_F(UiTest, MarksThroughTheWindowShowAsPrintedOneByOne) {
  Console shown;
  ui.present();
  ui.begin_work();
  for (int i = 0; i < 5; ++i) {
    clock.advance(1s);  // a slow disk
    ui.mark('H');
    shown.print_text("H");
    EXPECT_EQ(terminal.writes(), static_cast<std::size_t>(i) + 2) << "mark " << i;
  }
  for (int i = 0; i < 5000; ++i) {
    const char m = "HhsH*"[i % 5];
    ui.mark(m);
    shown.print_text(std::string_view(&m, 1));
    if (i % 777 == 5) {
      ui.print_line("?");
      shown.print_line("?");
    }
    if (i % 1000 == 300) ui.handed_over();
    if (i % 1000 == 600) ui.written();
  }
  ui.take_marks();
  EXPECT_EQ(console.dump(), shown.dump());
  EXPECT_EQ(console.cursor_column(), shown.cursor_column());
}

TEST_F(UiTest, AMillionMarksThroughTheWindowAreAFewFrames) {
  ui.begin_work();
  for (int i = 0; i < 1'000'000; ++i) {
    ui.mark('H');
    clock.advance(1us);
  }
  EXPECT_GE(terminal.writes(), 10u);
  EXPECT_LE(terminal.writes(), 21u);
}

// A stop signal seen at a look at the clock as the marks slow down: every
// mark made, before it and after it, is shown, in order.
TEST_F(UiTest, AStopAtALookAtTheClockLeavesTheWindowSound) {
  ui.begin_work();
  for (int i = 0; i < 1000; ++i) ui.mark('H');  // fast: looks are sampled
  terminal.send_terminate();
  signal_arrives();
  clock.advance(1s);
  int marks = 1000;
  EXPECT_THROW(
      for (;;) {
        ui.mark('s');
        ++marks;
      },
      TerminateRequest);
  ++marks;  // the mark whose look saw the signal was shown
  ui.take_marks();
  for (int i = 0; i < 500; ++i, ++marks) ui.mark('h');
  ui.take_marks();
  Console shown;
  for (int i = 0; i < marks; ++i) shown.print_text("H");
  EXPECT_EQ(console.cursor_row(), shown.cursor_row());
  EXPECT_EQ(console.cursor_column(), shown.cursor_column());
}

}  // namespace
}  // namespace kestra
