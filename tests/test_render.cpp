/*
 * Checks the bytes the renderer produces by playing them into a small emulated terminal and
 * comparing what shows there with the console, cell by cell. A test changes the console, draw()
 * captures a frame, renders it and feeds the bytes to the screen, and then the exact bytes or the
 * resulting picture is checked. The renderer remembers the last frame and sends differences, so
 * the order of draws matters: several tests draw once first so that the next frame holds just
 * their own change. The last test checks the code page 437 tables on their own.
 */
#include "platform/render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"

namespace kestra {
namespace {

// A terminal that understands exactly the sequences the renderer sends, so
// a test can check what the user would see.
class Screen {
 public:
  Screen(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(rows, std::vector<Glyph>(columns)) {}

  // The length of a glyph comes from its UTF-8 lead byte, so a box-drawing character of three
  // bytes still fills one cell.
  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = sequence(bytes, i + 1);
      } else if (b < 0x20) {
        ++i;  // BEL, CAN: nothing to draw
      } else {
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        put(std::string(bytes.substr(i, n)));
        i += n;
      }
    }
  }

  // Rows and columns count from 1, as in cursor addressing and in Console, while cells_ counts
  // from 0. The indexes are not range-checked.
  std::string glyph(int row, int column) const { return cells_[row - 1][column - 1].text; }
  int color(int row, int column) const { return cells_[row - 1][column - 1].color; }
  bool black(int row, int column) const { return cells_[row - 1][column - 1].black; }
  std::string row_text(int row) const {
    std::string s;
    for (const Glyph& g : cells_[row - 1]) s += g.text;
    return s;
  }

  // The starting values are a terminal's usual ones, with autowrap on, so a test sees it off only
  // if the renderer has sent the sequence.
  int cursor_row = 1, cursor_column = 1;
  bool cursor_visible = true;
  bool autowrap = true;
  int cursor_shape = 0;

 private:
  // A written cell of a correct picture cannot have these defaults for colour and background. A
  // cell the renderer skipped therefore fails the comparison even where a blank would look right.
  struct Glyph {
    std::string text = " ";
    int color = -1;  // never written with a colour
    bool black = false;
  };

  // Takes the index just after ESC and returns the one after the final byte, which is the first
  // byte from 0x40 to 0x7E and names the command.
  std::size_t sequence(std::string_view bytes, std::size_t i) {
    EXPECT_LT(i, bytes.size());
    EXPECT_EQ(bytes[i], '[') << "only CSI sequences are sent";
    ++i;
    std::string params;
    while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) params += bytes[i++];
    const char final_byte = bytes[i++];
    std::vector<int> p;
    std::string digits;
    // The extra semicolon flushes the last number. Bytes other than digits are passed over, so
    // "?25" gives 25, and an empty list still gives one 0, which keeps p[0] valid.
    for (char c : params + ";") {
      if (c == ';') {
        p.push_back(digits.empty() ? 0 : std::stoi(digits));
        digits.clear();
      } else if (c >= '0' && c <= '9') {
        digits += c;
      }
    }
    switch (final_byte) {
      case 'H':
        cursor_row = p[0];
        cursor_column = p.size() > 1 ? p[1] : 1;
        break;
      case 'J':
        EXPECT_EQ(p[0], 2);
        // Cells go back to unwritten, not to coloured blanks, so a full redraw has to write each
        // of them again.
        for (auto& row : cells_) row.assign(columns_, Glyph{});
        break;
      case 'm':
        for (int v : p) {
          // ANSI has red in bit 0 and blue in bit 2, the PC the other way round: 34 gives pc[4],
          // which is 1, and 91 gives 8 + pc[1], which is 12.
          static constexpr int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
          // Parameters act from left to right, so the reset must lead the list: 0;5;34 clears
          // everything, then sets 16 and 1, which reads back as colour 17.
          if (v == 0) color_ = 7, blink_ = 0, background_black = false;
          if (v == 5) blink_ = 16;
          if (v >= 30 && v <= 37) color_ = pc[v - 30];
          if (v >= 90 && v <= 97) color_ = 8 + pc[v - 90];
          if (v == 40) background_black = true;
        }
        break;
      case 'h':
      case 'l':
        if (params == "?25") cursor_visible = final_byte == 'h';
        else if (params == "?7") autowrap = final_byte == 'h';
        else ADD_FAILURE() << "unexpected mode " << params;
        break;
      case 'q':
        cursor_shape = p[0];
        break;
      default:
        ADD_FAILURE() << "unexpected sequence final " << final_byte;
    }
    return i;
  }

  void put(std::string glyph) {
    if (cursor_row >= 1 && cursor_row <= rows_ && cursor_column >= 1 && cursor_column <= columns_) {
      cells_[cursor_row - 1][cursor_column - 1] =
          Glyph{std::move(glyph), color_ | blink_, background_black};
    }
    // In the last column the cursor stays put, as on a terminal with autowrap off. With autowrap
    // still on, the write counts as a failure.
    if (cursor_column < columns_) {
      ++cursor_column;
    } else {
      EXPECT_FALSE(autowrap) << "a write in the last column would wrap";
    }
  }

  int rows_, columns_;
  std::vector<std::vector<Glyph>> cells_;
  int color_ = 7, blink_ = 0;
  bool background_black = false;
};

class RenderTest : public ::testing::Test {
 protected:
  // The bytes of the next frame, also played on the screen.
  std::string draw(TermSize size = {}) {
    // Each frame must be played in turn, since the next one holds only what differs from it.
    std::string bytes = renderer.render(capture_frame(console, size));
    screen.feed(bytes);
    return bytes;
  }

  void expect_screen_shows_console() {
    // A failed ASSERT leaves this helper at the first wrong cell, but not the calling test.
    for (int r = 1; r <= Console::Rows; ++r) {
      for (int c = 1; c <= Console::Columns; ++c) {
        const Cell& cell = console.cell(r, c);
        ASSERT_EQ(screen.glyph(r, c), cp437_utf8(cell.ch)) << "row " << r << " column " << c;
        ASSERT_EQ(screen.color(r, c), cell.color) << "row " << r << " column " << c;
        ASSERT_TRUE(screen.black(r, c)) << "row " << r << " column " << c;
      }
    }
    EXPECT_EQ(screen.cursor_visible, console.cursor_visible());
    // A hidden cursor may be left anywhere, so its place and shape are compared only when it
    // shows.
    if (console.cursor_visible()) {
      EXPECT_EQ(screen.cursor_row, console.cursor_row());
      EXPECT_EQ(screen.cursor_column, console.cursor_column());
      EXPECT_EQ(screen.cursor_shape, console.insert_cursor() ? 1 : 3);
    }
  }

  Console console;
  Renderer renderer;
  Screen screen{25, 80};
};

TEST_F(RenderTest, FirstFrameDrawsEverythingWithAutowrapOff) {
  console.print_text("Hello");
  console.locate(25, 80);
  console.put_char('Z');  // the corner cell must not scroll the terminal
  const std::string bytes = draw();
  EXPECT_EQ(bytes.find("\x1b[?25l"), 0u) << "cursor hidden while drawing";
  // A missing autowrap sequence also fails here, because find() then returns npos.
  EXPECT_LT(bytes.find("\x1b[?7l"), bytes.find("Hello"));
  expect_screen_shows_console();
  EXPECT_FALSE(screen.autowrap);
  EXPECT_EQ(screen.glyph(25, 80), "Z");
}

TEST_F(RenderTest, AChangedCellSendsOnlyThatCell) {
  console.print_text("some text on row one");
  draw();
  console.locate(5, 10);
  console.put_char('X');
  EXPECT_EQ(draw(), "\x1b[?25l\x1b[5;10H\x1b[0;37;40mX");
  EXPECT_EQ(draw(), "") << "nothing changed, nothing sent";
}

TEST_F(RenderTest, ColourCodesOnlyWhereTheColourChanges) {
  draw();
  console.print_text("ab");
  console.set_color(15);
  console.print_text("cd");
  console.set_color(7);
  console.print_text("ef");
  // Six adjacent cells need one cursor move, and the colour is sent once for each of the runs ab,
  // cd and ef.
  EXPECT_EQ(draw(), "\x1b[?25l\x1b[1;1H\x1b[0;37;40mab\x1b[0;97;40mcd\x1b[0;37;40mef");
}

TEST_F(RenderTest, PcColoursBecomeAnsiColours) {
  struct Case {
    int pc;
    const char* sgr;
  };
  // Colours 8 to 15 use codes 90 to 97, and 16 adds blink, so 17 becomes 5;34. The leading 0
  // clears a blink left by an earlier cell.
  const Case cases[] = {
      {0, "\x1b[0;30;40m"},  {1, "\x1b[0;34;40m"},  {2, "\x1b[0;32;40m"},
      {3, "\x1b[0;36;40m"},  {4, "\x1b[0;31;40m"},  {5, "\x1b[0;35;40m"},
      {6, "\x1b[0;33;40m"},  {7, "\x1b[0;37;40m"},  {8, "\x1b[0;90;40m"},
      {9, "\x1b[0;94;40m"},  {12, "\x1b[0;91;40m"}, {14, "\x1b[0;93;40m"},
      {15, "\x1b[0;97;40m"}, {17, "\x1b[0;5;34;40m"},
  };
  draw();
  for (const Case& c : cases) {
    console.locate(1, 1);
    console.set_color(c.pc);
    console.put_char('A' + c.pc);
    const std::string bytes = draw();
    EXPECT_NE(bytes.find(c.sgr), std::string::npos) << "colour " << c.pc;
    EXPECT_EQ(screen.color(1, 1), c.pc);
  }
}

TEST_F(RenderTest, CursorPositionVisibilityAndShape) {
  draw();
  console.locate(11, 18, 1);
  // No cell changes, so the frame has cursor sequences alone and no hide at the front. When shape
  // and position change together, the shape goes first.
  EXPECT_EQ(draw(), "\x1b[11;18H\x1b[?25h");
  EXPECT_EQ(screen.cursor_shape, 3) << "underline from the first frame";
  console.set_insert_cursor(true);
  EXPECT_EQ(draw(), "\x1b[1 q");
  console.set_insert_cursor(false);
  console.locate(std::nullopt, 20);
  EXPECT_EQ(draw(), "\x1b[3 q\x1b[11;20H");
  console.set_cursor_visible(false);
  EXPECT_EQ(draw(), "\x1b[?25l");
  expect_screen_shows_console();
}

TEST_F(RenderTest, ASmallTerminalGetsAMessageUntilItIsLargeEnough) {
  console.print_line("the picture");
  Screen small(10, 40);
  // The size is rows, then columns, while the message names columns first: {10, 40} reads 40 x 10.
  std::string bytes = renderer.render(capture_frame(console, {10, 40}));
  small.feed(bytes);
  std::string shown;
  for (int r = 1; r <= 10; ++r) {
    std::string row = small.row_text(r);
    // On a blank row find_last_not_of() returns npos, and adding 1 wraps to 0, so the whole row is
    // erased and then skipped.
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) shown += (shown.empty() ? "" : " ") + row;
  }
  EXPECT_EQ(shown,
            "KESTRA needs a terminal of at least 80 x 25; this one is 40 x 10. Please enlarge it.");
  EXPECT_FALSE(small.cursor_visible);
  for (int r = 1; r <= 10; ++r) EXPECT_LE(small.row_text(r).size(), 40u);

  EXPECT_EQ(renderer.render(capture_frame(console, {10, 40})), "") << "said once";
  EXPECT_NE(renderer.render(capture_frame(console, {10, 30})), "") << "new size, new message";

  // Enlarged: the picture comes back whole.
  bytes = renderer.render(capture_frame(console, {30, 100}));
  // This screen starts empty and sees this frame alone, so the frame cannot rely on earlier ones.
  Screen large(30, 100);
  large.feed(bytes);
  EXPECT_EQ(large.row_text(1).substr(0, 11), "the picture");
  EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
}

TEST_F(RenderTest, TinyTerminalsGetAsMuchOfTheMessageAsFits) {
  // The last two sizes are one row and one column short, so both dimensions count. Each size
  // differs from the one before, so the shared renderer sends its message every time.
  for (TermSize size : {TermSize{1, 1}, TermSize{2, 5}, TermSize{24, 80}, TermSize{25, 79}}) {
    Screen tiny(size.rows, size.columns);
    tiny.feed(renderer.render(capture_frame(console, size)));  // never past the edge
    EXPECT_EQ(tiny.row_text(1).substr(0, 1), "K");
  }
  Screen one_short(24, 80);
  one_short.feed(renderer.render(capture_frame(console, {24, 80})));
  EXPECT_EQ(one_short.row_text(1).substr(0, 65),
            "KESTRA needs a terminal of at least 80 x 25; this one is 80 x 24.");
}

TEST_F(RenderTest, InvalidateDrawsEverythingAgain) {
  console.print_text("x");
  draw();
  renderer.invalidate();
  // The new screen also has autowrap on again, so the redraw must turn it off once more or the
  // writes in column 80 fail in put().
  screen = Screen(25, 80);  // the terminal lost its content (resume)
  const std::string bytes = draw();
  EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
  expect_screen_shows_console();
}

TEST_F(RenderTest, AsciiStandInsWhereTheTerminalIsNotUtf8) {
  Renderer ascii(false);
  console.put_char(0x82);  // é
  console.put_char(0xC9);  // ╔
  console.put_char(0x03);  // ♥
  const std::string bytes = ascii.render(capture_frame(console, {}));
  EXPECT_NE(bytes.find("e+*"), std::string::npos);
  for (char c : bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST_F(RenderTest, ScreenFollowsTheConsoleThroughRandomChanges) {
  std::mt19937 random(42);
  draw();
  for (int step = 0; step < 300; ++step) {
    switch (random() % 6) {
      case 0:
        console.set_color(static_cast<int>(random() % 16));
        break;
      case 1:
        console.locate(static_cast<int>(random() % 25) + 1, static_cast<int>(random() % 80) + 1,
                       static_cast<int>(random() % 2));
        break;
      case 2:
        console.line_end();  // may scroll
        break;
      case 3:
        console.set_insert_cursor(random() % 2);
        break;
      // Cases 4 and 5 both land here, so about a third of the steps write up to 99 characters,
      // enough to run past a line's end.
      default:
        for (int n = static_cast<int>(random() % 100); n > 0; --n) {
          const auto b = static_cast<std::uint8_t>(random() % 256);
          if (b != 7 && b != 12) console.put_char(b);
        }
    }
    draw();
    // Comparing after each step ties a mismatch to the change that caused it.
    expect_screen_shows_console();
  }
}

TEST(Cp437, EveryGlyphIsOneCharacterAndInputMapsBack) {
  for (int b = 0; b < 256; ++b) {
    const std::string_view g = cp437_utf8(static_cast<std::uint8_t>(b));
    const auto lead = static_cast<unsigned char>(g[0]);
    // A size equal to the length the lead byte announces rules out an empty entry as well as two
    // characters in one.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(g.size(), length) << "byte " << b;
    EXPECT_NE(cp437_ascii(static_cast<std::uint8_t>(b)), 0);
    if (b >= 32 && b < 127) {
      EXPECT_EQ(g, std::string(1, static_cast<char>(b)));
    }
  }
  EXPECT_EQ(cp437_utf8(0x82), "é");
  EXPECT_EQ(cp437_utf8(0x01), "☺");
  EXPECT_EQ(cp437_utf8(0x7F), "⌂");
  EXPECT_EQ(cp437_utf8(0xDB), "█");
  EXPECT_EQ(cp437_from_unicode(U'é'), 0x82);
  EXPECT_EQ(cp437_from_unicode(U'█'), 0xDB);
  // 0xA0 is the no-break space, which code page 437 holds at 0xFF.
  EXPECT_EQ(cp437_from_unicode(0xA0), 0xFF);
  EXPECT_EQ(cp437_from_unicode(U'☺'), std::nullopt) << "no typed control keys";
  EXPECT_EQ(cp437_from_unicode(U'€'), std::nullopt);
}

}  // namespace
}  // namespace kestra
