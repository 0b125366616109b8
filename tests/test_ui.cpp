#include "platform/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>

#include "platform/program_end.h"
#include "platform/scripted_terminal.h"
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
  std::string next_key() {
    for (int i = 0; i < 10000; ++i) {
      std::string k = ui.poll_key();
      if (!k.empty()) return k;
    }
    ADD_FAILURE() << "no key came";
    return {};
  }

  FakeClock clock;
  ScriptedTerminal terminal{clock};
  Console console;
  Ui ui{console, terminal, clock};
};

TEST_F(UiTest, KeysComeOneAtATimeInTheOrderTyped) {
  play(terminal, "ab<left><f1><bs><ctrl-end>é<enter>");
  const std::string expected[] = {"a",          "b",
                                  std::string{'\0', 75}, std::string{'\0', 59},
                                  "\x08",       std::string{'\0', 117},
                                  "\x82",       "\r"};
  for (const std::string& key : expected) EXPECT_EQ(next_key(), key);
  EXPECT_EQ(ui.poll_key(), "");
}

TEST_F(UiTest, WaitingForAKeySleepsInsteadOfSpinning) {
  const auto start = clock.now();
  EXPECT_EQ(ui.poll_key(), "");
  EXPECT_GE(clock.now() - start, 5ms);
  EXPECT_LE(clock.now() - start, 10ms);
}

TEST_F(UiTest, LoneEscIsTheEscKeyAndKeepsWhatFollows) {
  play(terminal, "<esc><wait>O<esc>x");
  EXPECT_EQ(next_key(), "\x1b");
  EXPECT_EQ(next_key(), "O");
  EXPECT_EQ(next_key(), "\x1b");
  EXPECT_EQ(next_key(), "x");
}

TEST_F(UiTest, BreakComesAsCtrlCBeforeKeysTypedAhead) {
  terminal.type("ab");
  terminal.send_break();
  EXPECT_EQ(next_key(), "a");  // read together with b, before the break
  EXPECT_EQ(next_key(), "\x03");
  EXPECT_FALSE(console.break_pending);
  EXPECT_EQ(next_key(), "b");
}

TEST_F(UiTest, PollKeyDrawsTheScreenFirst) {
  console.print_text("Choose:");
  ui.poll_key();
  EXPECT_NE(terminal.output().find("Choose:"), std::string::npos);
  const std::size_t writes = terminal.writes();
  ui.poll_key();
  ui.poll_key();
  EXPECT_EQ(terminal.writes(), writes) << "no new frame when nothing changed";
}

TEST_F(UiTest, SecondBeepWaitsForTheFirstTone) {
  ui.beep();
  const auto first = clock.now();
  ui.beep();
  EXPECT_EQ(clock.now() - first, 220ms);
  EXPECT_EQ(count(terminal.output(), "\a"), 2u);
  ASSERT_TRUE(console.tone_until);
  EXPECT_EQ(*console.tone_until, clock.now() + 220ms) << "the tone sounds on";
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
  ui.poll_key();  // the break is seen and returned as Ctrl-C, then cleared
  console.break_pending = true;
  EXPECT_THROW(ui.beep(), BreakRequest);
  EXPECT_FALSE(console.break_pending);
  EXPECT_EQ(count(terminal.output(), "\a"), 0u);
}

TEST_F(UiTest, BellByteInTextBeeps) {
  console.print_text("a\ab");
  EXPECT_EQ(count(terminal.output(), "\a"), 1u);
  EXPECT_EQ(console.cursor_column(), 3);
}

TEST_F(UiTest, ErrorChirpIsTwoShortTonesEachWaitingForTheLast) {
  const auto start = clock.now();
  ui.error_chirp();
  EXPECT_EQ(clock.now() - start, 55ms) << "the second tone waits for the first";
  ASSERT_TRUE(console.tone_until);
  EXPECT_EQ(*console.tone_until, clock.now() + 55ms);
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
    EXPECT_EQ(next_key(), std::string({'\0', 72}));
    ui.error_chirp();
  }
  EXPECT_LT(clock.now() - start, 1s);
  EXPECT_EQ(count(terminal.output(), "\a"), 1u);

  play(terminal, "<wait><up>");  // later, a key on its own chirps again
  next_key();
  ui.error_chirp();
  EXPECT_EQ(count(terminal.output(), "\a"), 2u);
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
  ui.poll_key();
  terminal.clear_output();
  terminal.send_resize({10, 40});
  ui.poll_key();
  ui.poll_key();
  EXPECT_NE(terminal.output().find("KESTRA needs a terminal"), std::string::npos);
  EXPECT_EQ(terminal.output().find("menu"), std::string::npos);
  terminal.clear_output();
  terminal.send_resize({25, 80});
  ui.poll_key();
  ui.poll_key();
  EXPECT_NE(terminal.output().find("\x1b[2J"), std::string::npos);
  EXPECT_NE(terminal.output().find("menu"), std::string::npos);
}

TEST_F(UiTest, RedrawAfterResumeSendsEverything) {
  console.print_text("menu");
  ui.poll_key();
  terminal.clear_output();
  terminal.send_redraw();
  ui.poll_key();
  ui.poll_key();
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
  EXPECT_EQ(next_key(), "a");
  EXPECT_THROW(
      for (;;) ui.poll_key(), ScriptEnded);
}

TEST_F(UiTest, UiLeavesTheConsoleWithoutABell) {
  {
    Console other;
    {
      Ui temporary(other, terminal, clock);
    }
    other.put_char(7);  // no Ui behind it any more: nothing happens
  }
  SUCCEED();
}

}  // namespace
}  // namespace kestra
