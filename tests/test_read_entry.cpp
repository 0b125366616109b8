// The line entry: editing keys, insert mode, wrapping and scrolling, the
// length limits, and how the finished entry becomes one value.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/program_end.h"
#include "platform/read_entry.h"
#include "platform/scripted_terminal.h"
#include "platform/ui.h"
#include "support/key_names.h"

namespace kestra {
namespace {

using Outcome = EntryEditor::Outcome;

// Extended keys as poll_key gives them.
constexpr Key KHome = Key::extended(PcKey::Home);
constexpr Key KUp = Key::extended(PcKey::Up);
constexpr Key KPageUp = Key::extended(PcKey::PgUp);
constexpr Key KLeft = Key::extended(PcKey::Left);
constexpr Key KRight = Key::extended(PcKey::Right);
constexpr Key KEnd = Key::extended(PcKey::End);
constexpr Key KDown = Key::extended(PcKey::Down);
// Switches insert mode on and off. KCtrlR drives the same switch, so one can undo the other.
constexpr Key KIns = Key::extended(PcKey::Ins);
constexpr Key KDel = Key::extended(PcKey::Del);
constexpr Key KCtrlLeft = Key::extended(PcKey::Left, Modifier::Ctrl);
constexpr Key KCtrlRight = Key::extended(PcKey::Right, Modifier::Ctrl);
constexpr Key KCtrlEnd = Key::extended(PcKey::End, Modifier::Ctrl);
// Types byte 1 into the entry instead of moving the cursor, so it leaves insert mode on, as a
// character key does.
constexpr Key KCtrlPgDn = Key::extended(PcKey::PgDn, Modifier::Ctrl);
constexpr Key KCtrlHome = Key::extended(PcKey::Home, Modifier::Ctrl);
constexpr Key KF1 = Key::extended(PcKey::F1);
constexpr Key KF10 = Key::extended(PcKey::F10);
constexpr Key KAltX = Key::extended(45);  // a key the table has no name for

// Character keys.
constexpr Key KCtrlC = Key::character('\x03');
// Cuts the entry at the cursor, the same as Ctrl-End: "abcdef" after three Lefts becomes "abc".
constexpr Key KCtrlE = Key::character('\x05');
constexpr Key KBackspace = Key::character('\b');
constexpr Key KTab = Key::character('\t');
constexpr Key KEnter = Key::character('\r');
constexpr Key KCtrlN = Key::character('\x0e');
constexpr Key KCtrlR = Key::character('\x12');
constexpr Key KEsc = Key::character('\x1b');
// These two control bytes move the cursor just as the extended Right and Left do, and end insert
// mode like them.
constexpr Key KRightByte = Key::character('\x1c');
constexpr Key KLeftByte = Key::character('\x1d');
constexpr Key KRubout = Key::character('\x7f');

// The text of a row without its trailing blanks. On a blank row find_last_not_of gives npos, and
// npos + 1 wraps to 0, so the erase leaves an empty string.
std::string row(const Console& c, int r) {
  std::string text = c.row_text(r);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// One item of a key script: a key, or a text typed one character key at a
// time.
struct Keys {
  // The constructors are implicit so that a braced script can mix keys and texts, as in {"abcd",
  // KLeft, "X"}.
  Keys(Key key) : keys{key} {}
  Keys(std::string_view typed) {
    for (char c : typed) keys.push_back(Key::character(c));
  }
  // Needed beside the string_view constructor: a literal in a braced script would otherwise take
  // two user-defined conversions, and only one is applied implicitly. The text ends at the first
  // zero byte.
  Keys(const char* typed) : Keys(std::string_view(typed)) {}
  Keys(const std::string& typed) : Keys(std::string_view(typed)) {}
  std::vector<Key> keys;
};

// Feeds a script and counts the refused keys.
struct Feeder {
  explicit Feeder(EntryEditor& e) : editor(e) {}

  EntryEditor& editor;
  // Adds up over the calls made on one Feeder; nothing resets it, so a test can check the total at
  // its end.
  int refused = 0;
  Outcome last;

  // Returns the outcome of the last key only; refusals earlier in the script show up in `refused`
  // alone. An empty script feeds nothing and returns the outcome left by the call before.
  Outcome operator()(std::initializer_list<Keys> script) {
    for (const Keys& item : script)
      for (Key key : item.keys) take(key);
    return last;
  }

  void take(Key key) {
    last = editor.feed(key);
    if (last.kind == Outcome::refused) ++refused;
  }
};

// One entry typed from start to Enter, with what must be left of it in the value and on the
// screen.
struct EditCase {
  const char* name;
  std::vector<Keys> keys;  // Enter follows
  const char* value;
  int cursor_column;  // where Enter left the cursor
  // Refusals over the whole script, the final Enter included; zero unless a case says otherwise.
  int refused = 0;
};

// Entries on row 5 after the prompt "File: " (the entry starts at column 7).
const EditCase EditCases[] = {
    {"typing", {"abc"}, "abc", 10},
    {"overwrite", {"abcd", KLeft, KLeft, "X"}, "abXd", 10},
    {"insert with Ins", {"abcd", KLeft, KLeft, KIns, "XY"}, "abXYcd", 11},
    {"insert with Ctrl-R", {"abcd", KLeftByte, KLeftByte, KCtrlR, "X"}, "abXcd", 10},
    {"Ins twice is overwrite", {"abcd", KLeft, KLeft, KIns, KIns, "X"}, "abXd", 10},
    {"Left ends insert", {"abcd", KLeft, KIns, KLeft, "X"}, "abXd", 10},
    {"Right ends insert", {"abcd", KLeft, KLeft, KIns, KRight, "X"}, "abcX", 11},
    {"Backspace", {"abcd", KLeft, KBackspace}, "abd", 9},
    {"Backspace at the start does nothing", {"ab", KLeft, KLeft, KBackspace, "X"}, "Xb", 8},
    {"Del", {"abcd", KLeft, KLeft, KDel}, "abd", 9},
    {"byte 127 deletes", {"abcd", KLeft, KLeft, KRubout}, "abd", 9},
    {"Del at the end does nothing", {"ab", KDel, "c"}, "abc", 10},
    {"Left stops at the start", {"ab", KLeft, KLeft, KLeft, "X"}, "Xb", 8},
    {"Right stops at the end", {"ab", KLeft, KRight, KRight, KRightByte, "c"}, "abc", 10},
    {"Right byte", {"abcd", KLeftByte, KLeftByte, KLeftByte, KRightByte, "X"}, "abXd", 10},
    {"End", {"abcd", KLeft, KLeft, KLeft, KEnd, "X"}, "abcdX", 12},
    {"Ctrl-End cuts at the cursor", {"abcdef", KLeft, KLeft, KLeft, KCtrlEnd}, "abc", 10},
    {"Ctrl-E cuts at the cursor", {"abcdef", KLeft, KLeft, KLeft, KCtrlE, "X"}, "abcX", 11},
    {"Esc starts again", {"abcdef", KEsc, "xy"}, "xy", 9},
    {"Ctrl-PgDn types byte 1", {"a", KCtrlPgDn, "b"}, "a\x01" "b", 10},
    {"nothing typed", {}, "", 7},
    {"refused keys change nothing", {"ab", KUp, KDown, KHome, "\x02"}, "ab", 9, 4},
};

// Runs the table, with a new console and editor for each case so that no mode or text carries
// over. Column traced for "insert with Ins": "abcd" from column 7 leaves the cursor at 11, two
// Lefts take it to 9, and the inserted "XY" brings it back to 11.
TEST(EntryEditor, EditingKeysGiveValueScreenAndCursor) {
  for (const EditCase& c : EditCases) {
    SCOPED_TRACE(c.name);
    Console console;
    console.locate(5, 1);
    EntryEditor editor(console);
    editor.start("File: ", true);
    Feeder feed{editor};
    for (const Keys& key : c.keys) feed({key});
    const Outcome outcome = feed({KEnter});

    ASSERT_EQ(outcome.kind, Outcome::accepted);
    EXPECT_EQ(outcome.value, c.value);
    // What the row shows is the entry itself, with freed cells blank.
    std::string shown = std::string("File: ") + c.value;
    // row() drops trailing blanks, so the expected text must lose them too: with nothing typed,
    // "File: " is compared as "File:".
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(row(console, 5), shown);
    EXPECT_EQ(console.cursor_row(), 5);
    EXPECT_EQ(console.cursor_column(), c.cursor_column);
    EXPECT_EQ(feed.refused, c.refused);
    // Checked after scripts that reach Enter with insert mode still on, so Enter itself has to
    // restore the normal cursor and hide it.
    EXPECT_FALSE(console.insert_cursor());
    EXPECT_FALSE(console.cursor_visible());
  }
}

// A refused key must leave the text, the cursor, insert mode and the screen alone. The state is
// set up with the cursor inside the entry and insert mode on, so that a key that moved, cut or
// switched something would show.
TEST(EntryEditor, KeysWithoutARoleAreRefusedAndChangeNothing) {
  const Key refused_keys[] = {
      KUp,   KDown,   KHome,  KCtrlHome, KCtrlLeft, KCtrlRight,
      KF1,   KF10,    KAltX,  KPageUp,   Key::character('\x02'),
      Key::character('\x06'), Key::character('\n'), Key::character('\x0b'),
      Key::character('\x0c'), Key::character('\x1e'), Key::character('\x1f'),
  };
  for (const Key& key : refused_keys) {
    SCOPED_TRACE(key_name(key));
    Console console;
    console.locate(3, 1);
    EntryEditor editor(console);
    editor.start("> ", true);
    Feeder feed{editor};
    // The cursor is now before the "c", at offset 2. The prompt fills columns 1 and 2, so offset 2
    // is column 3 + 2 = 5.
    feed({"abc", KLeft, KIns});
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

// Keys that move or cut end insert mode; keys that type or delete one character keep it, and so
// does a refused key such as Up.
TEST(EntryEditor, MovingAndCuttingKeysEndInsertMode) {
  struct Case {
    Key key;
    bool ends;
  };
  const Case cases[] = {
      {KCtrlEnd, true},   {KCtrlE, true},      {KEnd, true},  {KCtrlN, true},
      {KEsc, true},       {KLeft, true},       {KRight, true}, {KLeftByte, true},
      {KRightByte, true}, {KBackspace, false}, {KDel, false},  {KRubout, false},
      {Key::character('x'), false}, {KTab, false}, {KCtrlPgDn, false}, {KUp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(key_name(c.key));
    Console console;
    EntryEditor editor(console);
    editor.start("> ", true);
    Feeder feed{editor};
    // The Lefts come before Ins, since a Left after it would end insert mode again. The cursor
    // stands between "b" and "c", so both moving and deleting have something to act on.
    feed({"abcd", KLeft, KLeft, KIns});
    feed({c.key});
    EXPECT_EQ(editor.insert_mode(), !c.ends);
    // The cursor's shape has to follow the mode, so the two are checked against the same flag.
    EXPECT_EQ(console.insert_cursor(), !c.ends);
  }
}

TEST(EntryEditor, InsertModeShowsTheTallCursorAndStartsOffInEachEntry) {
  Console console;
  EntryEditor editor(console);
  editor.start("? ", true);
  EXPECT_FALSE(editor.insert_mode());
  editor.feed(KIns);
  EXPECT_TRUE(editor.insert_mode());
  EXPECT_TRUE(console.insert_cursor());
  // Ctrl-R switches off what Ins switched on: the two keys share one mode.
  editor.feed(KCtrlR);
  EXPECT_FALSE(console.insert_cursor());
  editor.feed(KCtrlR);
  EXPECT_TRUE(console.insert_cursor());

  // "?Redo from start" begins a new entry, in overwrite mode again.
  Feeder feed{editor};
  // A comma is taken like other characters while typing; the entry is judged only when Enter
  // comes.
  EXPECT_EQ(feed({"a,b"}).kind, Outcome::go_on);
  EXPECT_TRUE(console.insert_cursor());
  EXPECT_EQ(feed({KEnter}).kind, Outcome::redo);
  EXPECT_FALSE(editor.insert_mode());
  EXPECT_FALSE(console.insert_cursor());
}

TEST(EntryEditor, CursorIsShownWhileWaitingAndHiddenAfterTheEntry) {
  Console console;
  EntryEditor editor(console);
  editor.start("> ", true);
  EXPECT_TRUE(console.cursor_visible());
  EXPECT_EQ(editor.feed(Key::character('a')).kind, Outcome::go_on);
  EXPECT_TRUE(console.cursor_visible());
  EXPECT_EQ(editor.feed(KUp).kind, Outcome::refused);
  EXPECT_TRUE(console.cursor_visible());
  EXPECT_EQ(editor.feed(KEnter).kind, Outcome::accepted);
  EXPECT_FALSE(console.cursor_visible());
}

TEST(EntryEditor, EntryIsWrittenInTheCurrentColour) {
  Console console;
  console.set_color(15);
  EntryEditor editor(console);
  editor.start("", true);
  Feeder feed{editor};
  // The insertion redraws the "b" one cell to the right, so the check on columns 1 to 3 covers
  // redrawn text as well as typed text.
  feed({"ab", KLeft, KIns, "X"});
  EXPECT_EQ(row(console, 1), "aXb");
  for (int column = 1; column <= 3; ++column) EXPECT_EQ(console.cell(1, column).color, 15);
}

// Break ends the entry with insert mode on, so both the tall cursor and the cursor's visibility
// have to be put back on this way out too, not just at Enter.
TEST(EntryEditor, CtrlCEndsTheEntry) {
  Console console;
  EntryEditor editor(console);
  editor.start("> ", true);
  Feeder feed{editor};
  feed({"ab", KIns});
  EXPECT_EQ(feed({KCtrlC}).kind, Outcome::break_end);
  EXPECT_FALSE(console.insert_cursor());
  EXPECT_FALSE(console.cursor_visible());
}

TEST(EntryEditor, EnterEndsTheLineUnlessTheEntryStaysOnIt) {
  {
    Console console;
    console.locate(5, 1);
    EntryEditor editor(console);
    // With false as the second argument, Enter moves the cursor to the start of the next row; with
    // true it stays where it was.
    editor.start("Convert to file: ", false);
    Feeder feed{editor};
    const Outcome outcome = feed({"b.txt", KEnter});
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
    const Outcome outcome = feed({"a.txt", KLeft, KLeft, KEnter});
    EXPECT_EQ(outcome.value, "a.txt");
    EXPECT_EQ(console.cursor_row(), 5);
    // The prompt is 17 characters long, so the entry starts at column 18; five characters less two
    // Lefts leave the cursor at offset 3.
    EXPECT_EQ(console.cursor_column(), 18 + 3);
  }
}

// An entry that is not one value prints the message and the prompt again. The message follows the
// entry on its row when Enter stays on the line, and takes a row of its own otherwise, which puts
// the new prompt on row 6 or row 7.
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
    EXPECT_EQ(feed({"a,b", KEnter}).kind, Outcome::redo);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(row(console, 5 + static_cast<int>(i)), c.rows[i]);
    }
    EXPECT_EQ(console.cursor_row(), c.row_after);
    EXPECT_EQ(console.cursor_column(), 7);
    // The rejected text is gone from the editor, not only from the new prompt's row.
    EXPECT_EQ(editor.text(), "");

    // No second start() is needed: the redo has already begun the new entry, and the same editor
    // goes on to accept it.
    const Outcome outcome = feed({"ok", KEnter});
    EXPECT_EQ(outcome.kind, Outcome::accepted);
    EXPECT_EQ(outcome.value, "ok");
  }
}

// Unquoted, blanks at both ends are dropped and inner ones kept. In quotes, blanks and commas
// belong to the value, and a missing closing quote lets it run to the end of the entry. After a
// closing quote only blanks may follow, so a doubled quote does not stand for a quote character.
// An empty entry is an empty value, not a request to redo.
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
    // The brackets in the message make leading and trailing blanks visible when a case fails.
    EXPECT_EQ(parse_entry_value(c.entry), c.value) << '[' << c.entry << ']';
  }
}

// Follows one entry over a row end and a scroll. The editor has to keep track of where its first
// cell has gone, because the scroll moves it from row 24 to row 23 in the middle of the typing.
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
  // Columns 72 to 80 hold nine characters, "a" to "i". The other eleven go to the next row and
  // leave the cursor at column 12.
  EXPECT_EQ(row(console, 23), std::string(69, ' ') + "> abcdefghi");
  EXPECT_EQ(row(console, 24), "jklmnopqrst");
  EXPECT_EQ(console.cursor_row(), 24);
  EXPECT_EQ(console.cursor_column(), 12);

  // Back onto the row above, insert across the row end, delete after it.
  feed({KLeftByte, KLeftByte, KLeftByte, KLeftByte, KLeftByte, KLeftByte,
        KLeftByte, KLeftByte, KLeftByte, KLeftByte, KLeftByte, KLeftByte});
  // Twelve Lefts take the cursor from offset 20 to offset 8, which is column 72 + 8 = 80 of the
  // upper row, on the "i".
  EXPECT_EQ(console.cursor_row(), 23);
  EXPECT_EQ(console.cursor_column(), 80);
  feed({KIns, "XY"});
  // The "X" takes column 80 and the "Y" the first cell of row 24, with the tail shifted after
  // them; the cursor follows to offset 10, column 2.
  EXPECT_EQ(row(console, 23), std::string(69, ' ') + "> abcdefghX");
  EXPECT_EQ(row(console, 24), "Yijklmnopqrst");
  EXPECT_EQ(console.cursor_row(), 24);
  EXPECT_EQ(console.cursor_column(), 2);
  // The two Dels take "i" and "j", the two Backspaces "Y" and "X". The "k" then moves up into
  // column 80, and the cursor returns to the row above.
  feed({KDel, KDel, KBackspace, KBackspace});
  EXPECT_EQ(row(console, 23), std::string(69, ' ') + "> abcdefghk");
  EXPECT_EQ(row(console, 24), "lmnopqrst");
  EXPECT_EQ(console.cursor_row(), 23);
  EXPECT_EQ(console.cursor_column(), 80);

  EXPECT_EQ(feed({KEnter}).value, "abcdefghklmnopqrst");
  // Still on row 22: redrawing over the row end during the edits has not scrolled the screen
  // again.
  EXPECT_EQ(row(console, 22), "above");
}

// Here a redraw, not a typed character at the end, fills the last column and causes the scroll.
// The cursor is then in the middle of the entry and must be placed on the row where its cell now
// is.
TEST(EntryEditor, RedrawThatReachesColumn80OfRow24Scrolls) {
  Console console;
  console.locate(24, 1);
  EntryEditor editor(console);
  editor.start("", true);
  Feeder feed{editor};
  // 79 characters leave column 80 of row 24 free, so nothing has scrolled yet.
  feed({std::string(79, 'a')});
  for (int i = 0; i < 10; ++i) feed({KLeft});
  // The inserted character pushes the last one into column 80.
  feed({KIns, "Z"});
  // 69 characters stand before the cursor after ten Lefts, so "Z" lands in column 70 and the ten
  // after it fill columns 71 to 80. The scroll has taken the row to 23, with the cursor just after
  // "Z".
  EXPECT_EQ(row(console, 23), std::string(69, 'a') + "Z" + std::string(10, 'a'));
  EXPECT_EQ(row(console, 24), "");
  EXPECT_EQ(console.cursor_row(), 23);
  EXPECT_EQ(console.cursor_column(), 71);
  // End puts the cursor at offset 80, the first cell of row 24, where the "!" goes.
  feed({KEnd, "!"});
  EXPECT_EQ(row(console, 24), "!");
  // Deleting gives cells back, and they are blanked.
  feed({KBackspace, KLeft, KDel});
  // Backspace removes the "!", Left steps back to column 80, and Del removes the last "a" there.
  // That leaves 79 characters and a blank cell under the cursor.
  EXPECT_EQ(row(console, 23), std::string(69, 'a') + "Z" + std::string(9, 'a'));
  EXPECT_EQ(row(console, 24), "");
  EXPECT_EQ(console.cursor_row(), 23);
  EXPECT_EQ(console.cursor_column(), 80);
  EXPECT_EQ(feed.refused, 0);
}

// Row 25 stays put while the rows above it scroll, so an entry begun there continues on row 24,
// above its own first part.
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
  feed({KLeft, KLeft, KLeft, KBackspace});
  EXPECT_EQ(row(console, 25), std::string(74, ' ') + "abcdfg");
  EXPECT_EQ(row(console, 24), "h");
  // Three Lefts from offset 8 reach offset 5, and Backspace removes the "e" before it. The cursor
  // ends at offset 4, column 75 + 4 = 79.
  EXPECT_EQ(console.cursor_row(), 25);
  EXPECT_EQ(console.cursor_column(), 79);
  EXPECT_EQ(feed({KEnter}).value, "abcdfgh");
}

// A Tab stops on the next column that is a multiple of 8, not just past it, and takes 8 spaces
// when it already stands on one: column 7 takes 1, column 8 takes 8. From column 80 the first
// space fills the row and the other seven go to row 6, leaving the cursor at column 8.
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
    EXPECT_EQ(editor.feed(KTab).kind, Outcome::go_on);
    EXPECT_EQ(editor.text(), std::string(c.spaces, ' '));
    EXPECT_EQ(console.cursor_row(), c.row_after);
    EXPECT_EQ(console.cursor_column(), c.column_after);
  }
}

// Six Lefts put the cursor at column 3, so the Tab is five spaces. Overwriting, they replace
// "cdefg" and leave the "h"; inserting, they push "cdefgh" along. The cursor ends at column 8
// either way.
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
    feed({"abcdefgh", KLeft, KLeft, KLeft, KLeft, KLeft, KLeft});
    if (c.insert) feed({KIns});
    feed({KTab});
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_EQ(row(console, 1), c.text);
    EXPECT_EQ(console.cursor_column(), 8);
  }
}

// The limit counts the characters a key would add, so a Tab near the end may be refused where a
// single character is still taken.
TEST(EntryEditor, EntryHoldsAtMost255Characters) {
  Console console;
  console.locate(5, 1);
  EntryEditor editor(console);
  editor.start("x", true);  // the entry starts at column 2
  Feeder feed{editor};
  feed({std::string(253, 'a')});
  // At column 15 a Tab is one space: 254 in all is taken.
  EXPECT_EQ(feed({KTab}).kind, Outcome::go_on);
  // The Tab is taken or refused whole: one cell is still free after this, but the next Tab is not
  // cut down to fit it.
  EXPECT_EQ(editor.text().size(), 254u);
  // At column 16 it would be eight: 262 is refused.
  EXPECT_EQ(feed({KTab}).kind, Outcome::refused);
  EXPECT_EQ(feed({"b"}).kind, Outcome::go_on);
  EXPECT_EQ(editor.text().size(), 255u);

  const std::string screen = console.dump();
  EXPECT_EQ(feed({"c"}).kind, Outcome::refused);
  // In insert mode a full entry takes nothing either; the last character
  // is not pushed out.
  EXPECT_EQ(feed({KLeft, KLeft, KIns, "d"}).kind, Outcome::refused);
  // The space from the first Tab is still there before the "b", and the cursor stands on it after
  // the two Lefts.
  EXPECT_EQ(editor.text(), std::string(253, 'a') + " b");
  EXPECT_EQ(console.dump(), screen);
  // Overwriting keeps the length and is taken.
  EXPECT_EQ(feed({KIns, "e", KEnd}).kind, Outcome::go_on);
  // Ins has switched insert mode off again, so the "e" replaces the space and the length stays
  // 255.
  EXPECT_EQ(editor.text(), std::string(253, 'a') + "eb");
  // The second Tab, the "c" and the "d".
  EXPECT_EQ(feed.refused, 3);
}

// A bell is a character of the text but takes no cell, so text offsets and screen columns differ
// after it. Moving and deleting must count the two separately.
TEST(EntryEditor, TypedBellRingsOnceAndFillsNoCell) {
  Console console;
  EntryEditor editor(console);
  editor.start("", true);
  Feeder feed{editor};
  // The literal is split because "b" and "c" are hex digits and would otherwise be read as part of
  // the \x escape.
  feed({"a\x07" "bc"});
  EXPECT_EQ(console.rings(), 1);
  EXPECT_EQ(row(console, 1), "abc");
  // Redrawing the tail does not ring it again, and the cells stay right.
  feed({KLeft, KLeft, KLeft, KDel});
  EXPECT_EQ(console.rings(), 1);
  EXPECT_EQ(row(console, 1), "abc");
  // One more Left reaches the "a", and deleting it moves "bc" to the start of the row.
  feed({KLeft, KDel});
  EXPECT_EQ(row(console, 1), "bc");
  EXPECT_EQ(feed({KEnter}).value, "bc");
}

// Through the real keyboard: terminal bytes decoded into keys.
struct UiRig {
  // Members are built in this order and destroyed in reverse: the terminal is given the clock, and
  // the Ui is given the three before it, so they have to come first.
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

  // The whole script is queued before this call, which then reads it to the Enter. The two Lefts
  // put the cursor on the "X" at offset 8, so "x" turns "TXT" into "TxT". The value loses the
  // leading blanks, but the row keeps them.
  EXPECT_EQ(read_entry(rig.ui, "File to convert: ", true), "name.TxT");
  EXPECT_EQ(row(rig.console, 3), "File to convert:   name.TxT");
  EXPECT_EQ(rig.console.cursor_row(), 3);
  // The entry starts at column 18 and the cursor stands after the overwritten character, at offset
  // 9. Enter does not move it to the end.
  EXPECT_EQ(rig.console.cursor_column(), 18 + 9);
  EXPECT_FALSE(rig.console.cursor_visible());
  EXPECT_FALSE(rig.console.insert_cursor());
  // The refused Up sounded the chirp.
  EXPECT_NE(rig.terminal.output().find('\a'), std::string::npos);
}

TEST(ReadEntry, EachKeyTypedIsOneWaitAndNothingWakesBetween) {
  UiRig rig;
  for (const char* key : {"a", "b", "\x1b[D", "c", "\r"}) {
    rig.terminal.wait(std::chrono::minutes(10));
    rig.terminal.press(key);
  }
  EXPECT_EQ(read_entry(rig.ui, "> ", true), "ac");  // c over b
  // One wait for each of the five keys, although ten minutes pass before each: a timed wake-up
  // while idle would raise the count.
  EXPECT_EQ(rig.terminal.waits(), 5u);
}

// The break may come as the Ctrl-C byte or as a signal. Both must leave read_entry by BreakRequest
// with the cursor restored and no break left pending for the next entry.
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
      // A key behind the break, to show that it does not reach the entry: the row must still end
      // in "ab".
      rig.terminal.type("c");
    } else {
      rig.terminal.type("\x03");
    }
    EXPECT_THROW(read_entry(rig.ui, "Convert to file: ", false), BreakRequest);
    EXPECT_FALSE(rig.console.insert_cursor());
    EXPECT_FALSE(rig.console.cursor_visible());
    EXPECT_FALSE(rig.ui.break_pending());
    EXPECT_EQ(row(rig.console, 1), "Convert to file: ab");
  }
}

TEST(ReadEntry, AKeyTakenWithABreakPendingIsNotTypedAndTheBreakIsUsedUp) {
  // Whatever keys wait, the break comes first; the key is not typed.
  UiRig rig;
  rig.terminal.send_break();
  rig.terminal.type("a");
  EXPECT_THROW(read_entry(rig.ui, "> ", true), BreakRequest);
  EXPECT_FALSE(rig.ui.break_pending());
  // The prompt is already on the screen when the break is found, but the waiting "a" is not. row()
  // has trimmed the blank after ">".
  EXPECT_EQ(row(rig.console, 1), ">");
}

TEST(ReadEntry, ATypedBellIsSoundedAsItIsTyped) {
  UiRig rig;
  rig.terminal.type("a\x07" "b\r");
  EXPECT_EQ(read_entry(rig.ui, "> ", true), "a\x07" "b");
  // Exactly one bell goes out to the terminal, although the byte is also kept in the returned
  // value.
  EXPECT_EQ(std::count(rig.terminal.output().begin(), rig.terminal.output().end(), '\a'), 1);
  // With the editor alone the console's count stays at 1 after a typed bell; here it must be back
  // at 0, so that the same bell is not left to sound a second time.
  EXPECT_EQ(rig.console.rings(), 0);
  EXPECT_EQ(row(rig.console, 1), "> ab");
}

}  // namespace
}  // namespace kestra
