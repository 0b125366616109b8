// The screen model: where characters go, how rows scroll, the fit rule.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/failure.h"

namespace kestra {
namespace {

// Trailing spaces are cut so that a row compares with a short literal. On a blank row
// find_last_not_of gives npos, npos + 1 wraps to 0, and the erase empties the string.
std::string row(const Console& c, int r) {
  std::string text = c.row_text(r);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(Console, StartsBlankWhiteHiddenAtHome) {
  Console c;
  EXPECT_EQ(c.cursor_row(), 1);
  EXPECT_EQ(c.cursor_column(), 1);
  EXPECT_FALSE(c.cursor_visible());
  EXPECT_EQ(c.color(), 7);
  // A blank row adds only its line feed to the dump, so a blank screen is 25 of them.
  EXPECT_EQ(c.dump(), std::string(25, '\n'));
}

TEST(Console, LineEndOnRows24And25ScrollsRowsAboveAndKeepsRow25) {
  for (int start_row : {24, 25}) {
    Console c;
    c.locate(1, 1);
    c.print_text("top");
    c.locate(2, 1);
    c.print_text("second");
    // The 17 characters take columns 62 to 78, so the fit rule leaves them on row 25. Column 62 is
    // index 61 in the row_text check below.
    c.locate(25, 62);
    c.print_text("KESTRA by Velquin");
    c.locate(start_row, 5);
    // Starting on row 24 or on row 25, the line end scrolls rows 1 to 24 alone: "top" is lost,
    // "second" moves up to row 1, and the cursor lands at 24,1, not on row 25.
    c.print_line("");
    EXPECT_EQ(c.cursor_row(), 24) << start_row;
    EXPECT_EQ(c.cursor_column(), 1);
    EXPECT_EQ(row(c, 1), "second");
    EXPECT_EQ(row(c, 24), "");
    EXPECT_EQ(c.row_text(25).substr(61, 17), "KESTRA by Velquin");
  }
}

TEST(Console, WritingColumn80OfRow25StaysAndCursorGoesToRow24) {
  Console c;
  c.locate(25, 80);
  // The character fills the last cell of the screen. The cursor then wraps to row 24, so what
  // stands in row 25 is not scrolled away.
  c.put_char('Z');
  EXPECT_EQ(c.cell(25, 80).ch, 'Z');
  EXPECT_EQ(c.cursor_row(), 24);
  EXPECT_EQ(c.cursor_column(), 1);
}

// The cursor starts on row 10. From column 46 a row has 80 - 46 + 1 = 35 cells left, so 40 bytes
// move whole to row 11 and end before column 41, while 35 bytes fill row 10 to its edge. From
// column 1, 81 bytes leave one over for row 11. Empty text moves nothing.
struct FitCase {
  int column;
  std::size_t length;
  int row_after;
  int column_after;
  int first_row;  // where the text's first byte lands
  int first_column;
};

TEST(Console, FitRuleOfPrintText) {
  const FitCase cases[] = {
      {46, 40, 11, 41, 11, 1},  // does not fit: starts on the next row
      {46, 35, 11, 1, 10, 46},  // fits exactly: the row then ends
      {1, 81, 11, 2, 10, 1},    // longer than a row: wraps, no fit move
      {46, 0, 10, 46, 10, 46},
  };
  for (const FitCase& k : cases) {
    Console c;
    c.locate(10, k.column);
    c.print_text(std::string(k.length, 'x'));
    EXPECT_EQ(c.cursor_row(), k.row_after) << k.column << "/" << k.length;
    EXPECT_EQ(c.cursor_column(), k.column_after) << k.column << "/" << k.length;
    if (k.length > 0) {
      EXPECT_EQ(c.cell(k.first_row, k.first_column).ch, 'x');
      // The cell before the first byte must still be blank, which shows that the text did not
      // begin earlier. Column 1 has no such cell.
      if (k.first_column > 1) {
        EXPECT_EQ(c.cell(k.first_row, k.first_column - 1).ch, ' ');
      }
    }
  }
}

TEST(Console, ControlBytes) {
  struct Case {
    std::uint8_t byte;
    int row, column;  // cursor before
    int row_after, column_after;
  };
  // Tab stops are at 1, 9, 17 and so on: column 45 goes to 49, 8 to 9, and 80 to the next row.
  // Bytes 10 and 13 each end the row. Bytes 28 and 29 step right and left across row edges, but 29
  // at 1,1 stays there. Byte 7 leaves the cursor alone and counts one ring.
  const Case cases[] = {
      {9, 3, 45, 3, 49},  {9, 3, 1, 3, 9},   {9, 3, 8, 3, 9},   {9, 3, 80, 4, 1},
      {10, 3, 45, 4, 1},  {13, 3, 45, 4, 1}, {28, 3, 45, 3, 46}, {28, 3, 80, 4, 1},
      {29, 3, 45, 3, 44}, {29, 3, 1, 2, 80}, {29, 1, 1, 1, 1},  {7, 3, 45, 3, 45},
  };
  for (const Case& k : cases) {
    Console c;
    c.locate(k.row, k.column);
    c.put_char(k.byte);
    EXPECT_EQ(c.cursor_row(), k.row_after) << int(k.byte) << " at " << k.column;
    EXPECT_EQ(c.cursor_column(), k.column_after) << int(k.byte) << " at " << k.column;
    EXPECT_EQ(c.rings(), k.byte == 7 ? 1 : 0);
    // The tab is left out of the blank check, so this test does not settle what a tab does to the
    // cells it passes.
    if (k.byte != 9) {
      EXPECT_EQ(c.dump(), std::string(25, '\n')) << int(k.byte);
    }
  }
}

TEST(Console, BellsAreCountedUntilTakenAndFillNoCell) {
  Console c;
  // Two bells come through print_text and one through print_line, three in all. The letters stay
  // in neighbouring cells because a bell takes up no column.
  c.print_text("a\a\ab");
  c.print_line("\a");
  EXPECT_EQ(c.row_text(1).substr(0, 3), "ab ");
  EXPECT_EQ(c.rings(), 3);
  EXPECT_EQ(c.take_rings(), 3);
  EXPECT_EQ(c.rings(), 0) << "taken once";
  EXPECT_EQ(c.take_rings(), 0);
}

TEST(Console, FormFeedClearsEveryRowIncludingRow25) {
  Console c;
  c.locate(25, 62);
  c.print_text("name");
  c.locate(5, 5);
  c.print_text("text");
  // Unlike a scroll, which spares row 25, the form feed must also clear the name written there.
  c.put_char(12);
  EXPECT_EQ(c.dump(), std::string(25, '\n'));
  EXPECT_EQ(c.cursor_row(), 1);
  EXPECT_EQ(c.cursor_column(), 1);
}

TEST(Console, OtherControlBytesShowAsGlyphsInTheCurrentColour) {
  Console c;
  c.set_color(15);
  // The length 4 is given because the text begins with a zero byte, which would otherwise end the
  // literal at once.
  c.print_text(std::string("\0\x01\x1b\xff", 4));
  EXPECT_EQ(c.cell(1, 1).ch, 0);
  EXPECT_EQ(c.cell(1, 3).ch, 0x1b);
  EXPECT_EQ(c.cell(1, 4).ch, 0xff);
  EXPECT_EQ(c.cell(1, 4).color, 15);
  EXPECT_EQ(c.cursor_column(), 5);
}

TEST(Console, LocateAndSetColorRejectWhatIsOutOfRange) {
  struct Case {
    std::optional<int> row, column;
    bool ok;
  };
  // The last entry leaves the row out and still fails, so a column is checked even when it comes
  // alone.
  const Case cases[] = {{25, 80, true}, {1, 1, true},   {26, 1, false}, {0, 1, false},
                        {1, 81, false}, {1, 0, false},  {std::nullopt, 81, false}};
  for (const Case& k : cases) {
    Console c;
    c.locate(3, 3);
    if (k.ok) {
      EXPECT_NO_THROW(c.locate(k.row, k.column));
    } else {
      try {
        // The call also asks for a visible cursor, so the checks below show that a refused locate
        // applies none of its arguments, not even a valid one.
        c.locate(k.row, k.column, 1);
        ADD_FAILURE() << "locate should fail";
      } catch (const Failure& f) {
        EXPECT_EQ(f.code(), 5);
        EXPECT_STREQ(f.what(), "Illegal function call");
      }
      EXPECT_EQ(c.cursor_row(), 3);  // nothing changed
      EXPECT_EQ(c.cursor_column(), 3);
      EXPECT_FALSE(c.cursor_visible());
    }
  }
  Console c;
  EXPECT_NO_THROW(c.set_color(31));
  EXPECT_THROW(c.set_color(32), Failure);
  EXPECT_THROW(c.set_color(-1), Failure);
  // The highest colour taken is 31, and it survives both refused calls.
  EXPECT_EQ(c.color(), 31);
}

TEST(Console, LocateWithColumnAloneKeepsRowAndShowsCursor) {
  Console c;
  c.locate(7, 3);
  c.locate(std::nullopt, 18, 1);
  EXPECT_EQ(c.cursor_row(), 7);
  EXPECT_EQ(c.cursor_column(), 18);
  EXPECT_TRUE(c.cursor_visible());
  // With row and column both left out, only the visibility changes.
  c.locate(std::nullopt, std::nullopt, 0);
  EXPECT_FALSE(c.cursor_visible());
}

// A run of held progress marks shown at once: it may scroll the screen
// over many times, and only what stays on view is stored.
TEST(Console, ARunOfPlainBytesLeavesWhatPutCharLeaves) {
  const struct {
    int row, column;
  } starts[] = {{1, 1}, {1, 80}, {10, 40}, {23, 80}, {24, 1}, {24, 17}, {24, 80}, {25, 3}, {25, 80}};
  // The lengths lie on and beside multiples of 80, where a row just fills or wraps, and around 24
  // * 80, the size of the part that scrolls. The longest pass over it several times.
  const std::size_t lengths[] = {0,       1,           2,           79,          80,
                                 81,      160,         22 * 80 + 79, 23 * 80,    23 * 80 + 5,
                                 24 * 80 - 1, 24 * 80, 24 * 80 + 1, 25 * 80,     100 * 80,
                                 100 * 80 + 37, 5000};
  for (const auto& start : starts) {
    for (const std::size_t length : lengths) {
      SCOPED_TRACE("from " + std::to_string(start.row) + "," + std::to_string(start.column) +
                   ", " + std::to_string(length) + " bytes");
      Console by_run;
      // Every row holds something, the last one too.
      for (int r = 1; r <= Console::Rows; ++r) {
        by_run.locate(r, 1);
        by_run.print_text("row " + std::to_string(r));
      }
      // The run's colour differs from that of the rows already there, so comparing the cells also
      // shows a cell that kept the wrong colour.
      by_run.set_color(14);
      by_run.locate(start.row, start.column);
      // The copy must be taken after the setup and before the run, so that both consoles start
      // from the same cells, colour and cursor.
      Console by_byte = by_run;
      std::string run;
      // Since 80 is not a multiple of 26, each full row begins two letters after the one above it,
      // and a row stored one place off shows up.
      for (std::size_t i = 0; i < length; ++i) run += static_cast<char>('A' + i % 26);
      by_run.put_plain_run(run);
      for (const char c : run) by_byte.put_char(static_cast<std::uint8_t>(c));
      EXPECT_EQ(by_run.dump(), by_byte.dump());
      EXPECT_TRUE(by_run.cells() == by_byte.cells());
      EXPECT_EQ(by_run.cursor_row(), by_byte.cursor_row());
      EXPECT_EQ(by_run.cursor_column(), by_byte.cursor_column());
    }
  }
}

}  // namespace
}  // namespace kestra
