// The line entry: editing keys, insert mode, wrapping and scrolling, the
// length limits, and how the finished entry becomes one value.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/read_entry.h"
#include "platform/scripted_terminal.h"
#include "platform/ui.h"

namespace kestra {
namespace {

using Outcome = EntryEditor::Outcome;

std::string ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Extended keys as poll_key gives them.
const std::string k_home = ext(71);
const std::string k_up = ext(72);
const std::string k_page_up = ext(73);
const std::string k_left = ext(75);
const std::string k_right = ext(77);
const std::string k_end = ext(79);
const std::string k_down = ext(80);
const std::string k_ins = ext(82);
const std::string k_del = ext(83);
const std::string k_ctrl_left = ext(115);
const std::string k_ctrl_right = ext(116);
const std::string k_ctrl_end = ext(117);
const std::string k_ctrl_pgdn = ext(118);
const std::string k_ctrl_home = ext(119);
const std::string k_f1 = ext(59);
const std::string k_f10 = ext(68);
const std::string k_alt_x = ext(45);

// Character keys.
const std::string k_ctrl_c = "\x03";
const std::string k_ctrl_e = "\x05";
const std::string k_backspace = "\b";
const std::string k_tab = "\t";
const std::string k_enter = "\r";
const std::string k_ctrl_n = "\x0e";
const std::string k_ctrl_r = "\x12";
const std::string k_esc = "\x1b";
const std::string k_right_byte = "\x1c";
const std::string k_left_byte = "\x1d";
const std::string k_rubout = "\x7f";

std::string row(const Console& c, int r) {
  std::string text = c.row_text(r);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Feeds a script: an item that starts with byte 0 is one extended key,
// any other item is typed byte by byte. Counts the refused keys.
struct Feeder {
  explicit Feeder(EntryEditor& e) : editor(e) {}

  EntryEditor& editor;
  int refused = 0;
  Outcome last;

  Outcome operator()(std::initializer_list<std::string> script) {
    for (const std::string& item : script) {
      if (!item.empty() && item[0] == '\0') {
        take(item);
      } else {
        for (char c : item) take(std::string(1, c));
      }
    }
    return last;
  }

  void take(const std::string& key) {
    last = editor.feed(key);
    if (last.kind == Outcome::refused) ++refused;
  }
};

struct EditCase {
  const char* name;
  std::vector<std::string> keys;  // Enter follows
  const char* value;
  int cursor_column;  // where Enter left the cursor
  int refused = 0;
};

// Entries on row 5 after the prompt "File: " (the entry starts at column 7).
const EditCase edit_cases[] = {
    {"typing", {"abc"}, "abc", 10},
    {"overwrite", {"abcd", k_left, k_left, "X"}, "abXd", 10},
    {"insert with Ins", {"abcd", k_left, k_left, k_ins, "XY"}, "abXYcd", 11},
    {"insert with Ctrl-R", {"abcd", k_left_byte, k_left_byte, k_ctrl_r, "X"}, "abXcd", 10},
    {"Ins twice is overwrite", {"abcd", k_left, k_left, k_ins, k_ins, "X"}, "abXd", 10},
    {"Left ends insert", {"abcd", k_left, k_ins, k_left, "X"}, "abXd", 10},
    {"Right ends insert", {"abcd", k_left, k_left, k_ins, k_right, "X"}, "abcX", 11},
    {"Backspace", {"abcd", k_left, k_backspace}, "abd", 9},
    {"Backspace at the start does nothing", {"ab", k_left, k_left, k_backspace, "X"}, "Xb", 8},
    {"Del", {"abcd", k_left, k_left, k_del}, "abd", 9},
    {"byte 127 deletes", {"abcd", k_left, k_left, k_rubout}, "abd", 9},
    {"Del at the end does nothing", {"ab", k_del, "c"}, "abc", 10},
    {"Left stops at the start", {"ab", k_left, k_left, k_left, "X"}, "Xb", 8},
    {"Right stops at the end", {"ab", k_left, k_right, k_right, k_right_byte, "c"}, "abc", 10},
    {"Right byte", {"abcd", k_left_byte, k_left_byte, k_left_byte, k_right_byte, "X"}, "abXd", 10},
    {"End", {"abcd", k_left, k_left, k_left, k_end, "X"}, "abcdX", 12},
    {"Ctrl-End cuts at the cursor", {"abcdef", k_left, k_left, k_left, k_ctrl_end}, "abc", 10},
    {"Ctrl-E cuts at the cursor", {"abcdef", k_left, k_left, k_left, k_ctrl_e, "X"}, "abcX", 11},
    {"Esc starts again", {"abcdef", k_esc, "xy"}, "xy", 9},
    {"Ctrl-PgDn types byte 1", {"a", k_ctrl_pgdn, "b"}, "a\x01" "b", 10},
    {"nothing typed", {}, "", 7},
    {"refused keys change nothing", {"ab", k_up, k_down, k_home, "\x02"}, "ab", 9, 4},
};

TEST(EntryEditor, EditingKeysGiveValueScreenAndCursor) {
  for (const EditCase& c : edit_cases) {
    SCOPED_TRACE(c.name);
    Console console;
    console.locate(5, 1);
    EntryEditor editor(console);
    editor.start("File: ", true);
    Feeder feed{editor};
    for (const std::string& key : c.keys) feed({key});
    const Outcome outcome = feed({k_enter});

    ASSERT_EQ(outcome.kind, Outcome::accepted);
    EXPECT_EQ(outcome.value, c.value);
    // What the row shows is the entry itself, with freed cells blank.
    std::string shown = std::string("File: ") + c.value;
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(row(console, 5), shown);
    EXPECT_EQ(console.cursor_row(), 5);
    EXPECT_EQ(console.cursor_column(), c.cursor_column);
    EXPECT_EQ(feed.refused, c.refused);
    EXPECT_FALSE(console.insert_cursor());
    EXPECT_FALSE(console.cursor_visible());
  }
}

TEST(EntryEditor, KeysWithoutARoleAreRefusedAndChangeNothing) {
  const std::string refused_keys[] = {
      k_up,   k_down, k_home, k_ctrl_home, k_ctrl_left, k_ctrl_right, k_f1,   k_f10,
      k_alt_x, k_page_up, "\x02", "\x06", "\n", "\x0b", "\x0c", "\x1e", "\x1f",
  };
  for (const std::string& key : refused_keys) {
    SCOPED_TRACE(testing::PrintToString(key));
    Console console;
    console.locate(3, 1);
    EntryEditor editor(console);
    editor.start("> ", true);
    Feeder feed{editor};
    feed({"abc", k_left, k_ins});
    const std::string screen = console.dump();

    EXPECT_EQ(editor.feed(key).kind, Outcome::refused);
    EXPECT_EQ(editor.text(), "abc");
    EXPECT_EQ(editor.cursor(), 2u);
    EXPECT_TRUE(editor.insert_mode());
    EXPECT_EQ(console.dump(), screen);
    EXPECT_EQ(console.cursor_column(), 5);
    EXPECT_TRUE(console.cursor_visible());
  }
}

TEST(EntryEditor, MovingAndCuttingKeysEndInsertMode) {
  struct Case {
    std::string key;
    bool ends;
  };
  const Case cases[] = {
      {k_ctrl_end, true},    {k_ctrl_e, true},     {k_end, true},       {k_ctrl_n, true},
      {k_esc, true},         {k_left, true},       {k_right, true},     {k_left_byte, true},
      {k_right_byte, true},  {k_backspace, false}, {k_del, false},      {k_rubout, false},
      {"x", false},          {k_tab, false},       {k_ctrl_pgdn, false}, {k_up, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key));
    Console console;
    EntryEditor editor(console);
    editor.start("> ", true);
    Feeder feed{editor};
    feed({"abcd", k_left, k_left, k_ins});
    feed({c.key});
    EXPECT_EQ(editor.insert_mode(), !c.ends);
    EXPECT_EQ(console.insert_cursor(), !c.ends);
  }
}

TEST(EntryEditor, InsertModeShowsTheTallCursorAndStartsOffInEachEntry) {
  Console console;
  EntryEditor editor(console);
  editor.start("? ", true);
  EXPECT_FALSE(editor.insert_mode());
  editor.feed(k_ins);
  EXPECT_TRUE(editor.insert_mode());
  EXPECT_TRUE(console.insert_cursor());
  editor.feed(k_ctrl_r);
  EXPECT_FALSE(console.insert_cursor());
  editor.feed(k_ctrl_r);
  EXPECT_TRUE(console.insert_cursor());

  // "?Redo from start" begins a new entry, in overwrite mode again.
  Feeder feed{editor};
  EXPECT_EQ(feed({"a,b"}).kind, Outcome::go_on);
  EXPECT_TRUE(console.insert_cursor());
  EXPECT_EQ(feed({k_enter}).kind, Outcome::redo);
  EXPECT_FALSE(editor.insert_mode());
  EXPECT_FALSE(console.insert_cursor());
}

TEST(EntryEditor, CursorIsShownWhileWaitingAndHiddenAfterTheEntry) {
  Console console;
  EntryEditor editor(console);
  editor.start("> ", true);
  EXPECT_TRUE(console.cursor_visible());
  EXPECT_EQ(editor.feed("a").kind, Outcome::go_on);
  EXPECT_TRUE(console.cursor_visible());
  EXPECT_EQ(editor.feed(k_up).kind, Outcome::refused);
  EXPECT_TRUE(console.cursor_visible());
  EXPECT_EQ(editor.feed(k_enter).kind, Outcome::accepted);
  EXPECT_FALSE(console.cursor_visible());
}

TEST(EntryEditor, EntryIsWrittenInTheCurrentColour) {
  Console console;
  console.set_color(15);
  EntryEditor editor(console);
  editor.start("", true);
  Feeder feed{editor};
  feed({"ab", k_left, k_ins, "X"});
  EXPECT_EQ(row(console, 1), "aXb");
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(console.cell(1, column).color, 15);
}

TEST(EntryEditor, CtrlCAndAPendingBreakEndTheEntry) {
  {
    Console console;
    EntryEditor editor(console);
    editor.start("> ", true);
    Feeder feed{editor};
    feed({"ab", k_ins});
    EXPECT_EQ(feed({k_ctrl_c}).kind, Outcome::break_end);
    EXPECT_FALSE(console.insert_cursor());
    EXPECT_FALSE(console.cursor_visible());
  }
  {
    // Whatever key comes with a break pending, the break wins and is used up.
    Console console;
    EntryEditor editor(console);
    editor.start("> ", true);
    console.break_pending = true;
    EXPECT_EQ(editor.feed("a").kind, Outcome::break_end);
    EXPECT_FALSE(console.break_pending);
    EXPECT_EQ(editor.text(), "");
  }
}

TEST(EntryEditor, EnterEndsTheLineUnlessTheEntryStaysOnIt) {
  {
    Console console;
    console.locate(5, 1);
    EntryEditor editor(console);
    editor.start("Convert to file: ", false);
    Feeder feed{editor};
    const Outcome outcome = feed({"b.txt", k_enter});
    EXPECT_EQ(outcome.value, "b.txt");
    EXPECT_EQ(console.cursor_row(), 6);
    EXPECT_EQ(console.cursor_column(), 1);
  }
  {
    // The cursor stays where Enter found it, even inside the entry.
    Console console;
    console.locate(5, 1);
    EntryEditor editor(console);
    editor.start("File to convert: ", true);
    Feeder feed{editor};
    const Outcome outcome = feed({"a.txt", k_left, k_left, k_enter});
    EXPECT_EQ(outcome.value, "a.txt");
    EXPECT_EQ(console.cursor_row(), 5);
    EXPECT_EQ(console.cursor_column(), 18 + 3);
  }
}

TEST(EntryEditor, NotASingleValueAsksAgain) {
  struct Case {
    bool stay_on_line;
    std::vector<std::string> rows;  // rows 5 on after the bad entry
    int row_after;
  };
  const Case cases[] = {
      {true, {"File: a,b?Redo from start", "File:"}, 6},
      {false, {"File: a,b", "?Redo from start", "File:"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stay_on_line);
    Console console;
    console.locate(5, 1);
    EntryEditor editor(console);
    editor.start("File: ", c.stay_on_line);
    Feeder feed{editor};
    EXPECT_EQ(feed({"a,b", k_enter}).kind, Outcome::redo);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(row(console, 5 + static_cast<int>(i)), c.rows[i]);
    }
    EXPECT_EQ(console.cursor_row(), c.row_after);
    EXPECT_EQ(console.cursor_column(), 7);
    EXPECT_EQ(editor.text(), "");

    const Outcome outcome = feed({"ok", k_enter});
    EXPECT_EQ(outcome.kind, Outcome::accepted);
    EXPECT_EQ(outcome.value, "ok");
  }
}

TEST(ParseEntryValue, OneValuePerEntry) {
  struct Case {
    const char* entry;
    std::optional<std::string> value;  // none: "?Redo from start"
  };
  const Case cases[] = {
      {"  word  ", "word"},
      {"", ""},
      {"    ", ""},
      {"MiXed.Txt", "MiXed.Txt"},
      {"a b  ", "a b"},
      {"\"a, b\"", "a, b"},
      {"  \"  a  \"  ", "  a  "},
      {"\"open to the end ", "open to the end "},
      {"\"\"", ""},
      {"a, b", std::nullopt},
      {"a,", std::nullopt},
      {",", std::nullopt},
      {"\"ab\"x", std::nullopt},
      {"\"ab\",", std::nullopt},
      {"\"a\"\"b\"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_entry_value(c.entry), c.value) << '[' << c.entry << ']';
  }
}

TEST(EntryEditor, EntryWrapsPastColumn80AndFollowsTheScroll) {
  Console console;
  console.locate(23, 1);
  console.print_text("above");
  console.locate(24, 70);
  EntryEditor editor(console);
  editor.start("> ", true);  // the entry starts at row 24, column 72
  Feeder feed{editor};

  // The ninth character fills column 80 and scrolls the rows up.
  feed({"abcdefghijklmnopqrst"});
  EXPECT_EQ(row(console, 22), "above");
  EXPECT_EQ(row(console, 23), std::string(69, ' ') + "> abcdefghi");
  EXPECT_EQ(row(console, 24), "jklmnopqrst");
  EXPECT_EQ(console.cursor_row(), 24);
  EXPECT_EQ(console.cursor_column(), 12);

  // Back onto the row above, insert across the row end, delete after it.
  feed({k_left_byte, k_left_byte, k_left_byte, k_left_byte, k_left_byte, k_left_byte,
        k_left_byte, k_left_byte, k_left_byte, k_left_byte, k_left_byte, k_left_byte});
  EXPECT_EQ(console.cursor_row(), 23);
  EXPECT_EQ(console.cursor_column(), 80);
  feed({k_ins, "XY"});
  EXPECT_EQ(row(console, 23), std::string(69, ' ') + "> abcdefghX");
  EXPECT_EQ(row(console, 24), "Yijklmnopqrst");
  EXPECT_EQ(console.cursor_row(), 24);
  EXPECT_EQ(console.cursor_column(), 2);
  feed({k_del, k_del, k_backspace, k_backspace});
  EXPECT_EQ(row(console, 23), std::string(69, ' ') + "> abcdefghk");
  EXPECT_EQ(row(console, 24), "lmnopqrst");
  EXPECT_EQ(console.cursor_row(), 23);
  EXPECT_EQ(console.cursor_column(), 80);

  EXPECT_EQ(feed({k_enter}).value, "abcdefghklmnopqrst");
  EXPECT_EQ(row(console, 22), "above");
}

TEST(EntryEditor, RedrawThatReachesColumn80OfRow24Scrolls) {
  Console console;
  console.locate(24, 1);
  EntryEditor editor(console);
  editor.start("", true);
  Feeder feed{editor};
  feed({std::string(79, 'a')});
  for (int i = 0; i < 10; ++i) feed({k_left});
  // The inserted character pushes the last one into column 80.
  feed({k_ins, "Z"});
  EXPECT_EQ(row(console, 23), std::string(69, 'a') + "Z" + std::string(10, 'a'));
  EXPECT_EQ(row(console, 24), "");
  EXPECT_EQ(console.cursor_row(), 23);
  EXPECT_EQ(console.cursor_column(), 71);
  feed({k_end, "!"});
  EXPECT_EQ(row(console, 24), "!");
  // Deleting gives cells back, and they are blanked.
  feed({k_backspace, k_left, k_del});
  EXPECT_EQ(row(console, 23), std::string(69, 'a') + "Z" + std::string(9, 'a'));
  EXPECT_EQ(row(console, 24), "");
  EXPECT_EQ(console.cursor_row(), 23);
  EXPECT_EQ(console.cursor_column(), 80);
  EXPECT_EQ(feed.refused, 0);
}

TEST(EntryEditor, EntryStartedOnRow25KeepsItsFirstPartThere) {
  Console console;
  console.locate(25, 75);
  EntryEditor editor(console);
  editor.start("", true);
  Feeder feed{editor};
  feed({"abcdefgh"});  // "abcdef" on row 25, the rest on row 24 after a scroll
  EXPECT_EQ(row(console, 25), std::string(74, ' ') + "abcdef");
  EXPECT_EQ(row(console, 24), "gh");
  // Editing on row 25 moves the rest up to it; rewriting column 80 of
  // row 25 scrolls the rows above once more.
  feed({k_left, k_left, k_left, k_backspace});
  EXPECT_EQ(row(console, 25), std::string(74, ' ') + "abcdfg");
  EXPECT_EQ(row(console, 24), "h");
  EXPECT_EQ(console.cursor_row(), 25);
  EXPECT_EQ(console.cursor_column(), 79);
  EXPECT_EQ(feed({k_enter}).value, "abcdfgh");
}

TEST(EntryEditor, TabTypesSpacesToTheNextMultipleOf8) {
  struct Case {
    int column;  // where the entry starts
    std::size_t spaces;
    int row_after;
    int column_after;
  };
  const Case cases[] = {
      {1, 7, 5, 8}, {7, 1, 5, 8}, {8, 8, 5, 16}, {9, 7, 5, 16}, {73, 7, 5, 80}, {79, 1, 5, 80}, {80, 8, 6, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    Console console;
    console.locate(5, c.column);
    EntryEditor editor(console);
    editor.start("", true);
    EXPECT_EQ(editor.feed(k_tab).kind, Outcome::go_on);
    EXPECT_EQ(editor.text(), std::string(c.spaces, ' '));
    EXPECT_EQ(console.cursor_row(), c.row_after);
    EXPECT_EQ(console.cursor_column(), c.column_after);
  }
}

TEST(EntryEditor, TabInsideTheEntryOverwritesOrInserts) {
  struct Case {
    bool insert;
    const char* text;
  };
  const Case cases[] = {{false, "ab     h"}, {true, "ab     cdefgh"}};
  for (const Case& c : cases) {
    Console console;
    EntryEditor editor(console);
    editor.start("", true);
    Feeder feed{editor};
    feed({"abcdefgh", k_left, k_left, k_left, k_left, k_left, k_left});
    if (c.insert) feed({k_ins});
    feed({k_tab});
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_EQ(row(console, 1), c.text);
    EXPECT_EQ(console.cursor_column(), 8);
  }
}

TEST(EntryEditor, EntryHoldsAtMost255Characters) {
  Console console;
  console.locate(5, 1);
  EntryEditor editor(console);
  editor.start("x", true);  // the entry starts at column 2
  Feeder feed{editor};
  feed({std::string(253, 'a')});
  // At column 15 a Tab is one space: 254 in all is taken.
  EXPECT_EQ(feed({k_tab}).kind, Outcome::go_on);
  EXPECT_EQ(editor.text().size(), 254u);
  // At column 16 it would be eight: 262 is refused.
  EXPECT_EQ(feed({k_tab}).kind, Outcome::refused);
  EXPECT_EQ(feed({"b"}).kind, Outcome::go_on);
  EXPECT_EQ(editor.text().size(), 255u);

  const std::string screen = console.dump();
  EXPECT_EQ(feed({"c"}).kind, Outcome::refused);
  // In insert mode a full entry takes nothing either; the last character
  // is not pushed out.
  EXPECT_EQ(feed({k_left, k_left, k_ins, "d"}).kind, Outcome::refused);
  EXPECT_EQ(editor.text(), std::string(253, 'a') + " b");
  EXPECT_EQ(console.dump(), screen);
  // Overwriting keeps the length and is taken.
  EXPECT_EQ(feed({k_ins, "e", k_end}).kind, Outcome::go_on);
  EXPECT_EQ(editor.text(), std::string(253, 'a') + "eb");
  EXPECT_EQ(feed.refused, 3);
}

TEST(EntryEditor, TypedBellRingsOnceAndFillsNoCell) {
  Console console;
  int rings = 0;
  console.set_bell([&] { ++rings; });
  EntryEditor editor(console);
  editor.start("", true);
  Feeder feed{editor};
  feed({"a\x07" "bc"});
  EXPECT_EQ(rings, 1);
  EXPECT_EQ(row(console, 1), "abc");
  // Redrawing the tail does not ring it again, and the cells stay right.
  feed({k_left, k_left, k_left, k_del});
  EXPECT_EQ(rings, 1);
  EXPECT_EQ(row(console, 1), "abc");
  feed({k_left, k_del});
  EXPECT_EQ(row(console, 1), "bc");
  EXPECT_EQ(feed({k_enter}).value, "bc");
}

// Through the real keyboard: terminal bytes decoded into keys.
struct UiRig {
  FakeClock clock;
  ScriptedTerminal terminal{clock};
  Console console;
  Ui ui{console, terminal, clock};
};

TEST(ReadEntry, TakesKeysFromTheTerminalAndReturnsTheValue) {
  UiRig rig;
  rig.console.locate(3, 1);
  // Left as xterm sends it, an overwrite, Up (refused), Ins, Enter.
  rig.terminal.type("  name.TXT\x1b[D\x1b[Dx");
  rig.terminal.wait(std::chrono::milliseconds(100));
  rig.terminal.type("\x1b[A");
  rig.terminal.wait(std::chrono::milliseconds(100));
  rig.terminal.type("\x1b[2~\r");

  EXPECT_EQ(read_entry(rig.ui, "File to convert: ", true), "name.TxT");
  EXPECT_EQ(row(rig.console, 3), "File to convert:   name.TxT");
  EXPECT_EQ(rig.console.cursor_row(), 3);
  EXPECT_EQ(rig.console.cursor_column(), 18 + 9);
  EXPECT_FALSE(rig.console.cursor_visible());
  EXPECT_FALSE(rig.console.insert_cursor());
  // The refused Up sounded the chirp.
  EXPECT_NE(rig.terminal.output().find('\a'), std::string::npos);
}

TEST(ReadEntry, CtrlCOrBreakEndsWithTheNormalCursorHidden) {
  struct Case {
    const char* name;
    bool by_signal;
  };
  const Case cases[] = {{"Ctrl-C", false}, {"break", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiRig rig;
    rig.terminal.type("ab\x12");  // Ctrl-R: insert mode, the tall cursor
    rig.terminal.wait(std::chrono::milliseconds(100));
    if (c.by_signal) {
      rig.terminal.send_break();
      rig.terminal.type("c");
    } else {
      rig.terminal.type("\x03");
    }
    EXPECT_THROW(read_entry(rig.ui, "Convert to file: ", false), BreakRequest);
    EXPECT_FALSE(rig.console.insert_cursor());
    EXPECT_FALSE(rig.console.cursor_visible());
    EXPECT_FALSE(rig.console.break_pending);
    EXPECT_EQ(row(rig.console, 1), "Convert to file: ab");
  }
}

}  // namespace
}  // namespace kestra
