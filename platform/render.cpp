#include "platform/render.h"

#include <string_view>

#include "platform/cp437.h"

// Every escape sequence the program sends to the terminal:
//
//   ESC [ ? 25 l        hide the cursor (while a frame is drawn)
//   ESC [ ? 25 h        show the cursor
//   ESC [ row ; col H   move the cursor (rows and columns from 1)
//   ESC [ 0 ; f ; 40 m  colour: attributes off, foreground f (30-37 or
//                       90-97), black background
//   ESC [ 0 ; 5 ; f ; 40 m  the same, blinking (colours 16 to 31)
//   ESC [ 0 m           attributes off
//   ESC [ 2 J           clear the screen (full redraw, too-small message)
//   ESC [ ? 7 l         autowrap off, so the cell at row 25 column 80 never
//                       scrolls the terminal
//   ESC [ 3 SP q        cursor shape: blinking underline (normal entry)
//   ESC [ 1 SP q        cursor shape: blinking block (insert mode)
//   BEL                 the beep (ui.cpp)
//
// and, from posix_terminal.cpp, when it takes the terminal and gives it back:
//
//   ESC [ ? 1049 h / l  enter / leave the alternate screen
//   ESC [ ? 7 h         autowrap on again
//   ESC [ 0 SP q        the terminal's own cursor shape again
//   CAN                 cancels a sequence cut short (emergency restore only)

namespace kestra {
namespace {

constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view ShowCursor = "\x1b[?25h";

void move_to(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

// PC colours are BGR, ANSI's RGB: blue is 1 on the PC and 4 in ANSI.
void set_colour(std::string& out, int color) {
  static constexpr int Ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = color & 15;
  out += "\x1b[0;";
  if (color & 16) out += "5;";
  out += std::to_string(fg < 8 ? 30 + Ansi[fg] : 90 + Ansi[fg - 8]);
  out += ";40m";
}

void cursor_shape(std::string& out, bool insert) { out += insert ? "\x1b[1 q" : "\x1b[3 q"; }

bool same_size(const Frame& a, const Frame& b) {
  return a.term_rows == b.term_rows && a.term_columns == b.term_columns;
}

}  // namespace

Frame capture_frame(const Console& console, TermSize size) {
  Frame f;
  f.cells = console.cells();
  f.cursor_row = console.cursor_row();
  f.cursor_column = console.cursor_column();
  f.cursor_visible = console.cursor_visible();
  f.insert_cursor = console.insert_cursor();
  f.term_rows = size.rows;
  f.term_columns = size.columns;
  return f;
}

std::string too_small_message(int rows, int columns) {
  const std::string text = "KESTRA needs a terminal of at least 80 x 25; this one is " +
                           std::to_string(columns) + " x " + std::to_string(rows) +
                           ". Please enlarge it.";
  std::string out = "\x1b[?25l\x1b[0m\x1b[?7l\x1b[2J";
  // Wrapped at word ends by hand: autowrap is off.
  const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : 1;
  std::size_t start = 0;
  for (int row = 1; row <= rows && start < text.size(); ++row) {
    std::size_t end = start + width;
    if (end >= text.size()) {
      end = text.size();
    } else {
      const std::size_t space = text.rfind(' ', end);
      if (space != std::string::npos && space > start) end = space;
    }
    move_to(out, row, 1);
    out.append(text, start, end - start);
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
  return out;
}

std::string render_diff(const std::optional<Frame>& old, const Frame& now, bool utf8) {
  if (!now.fits()) {
    if (old && !old->fits() && same_size(*old, now)) return {};
    return too_small_message(now.term_rows, now.term_columns);
  }
  const bool full = !old || !old->fits() || !same_size(*old, now);
  if (!full && *old == now) return {};

  std::string out;
  const bool cells_changed = full || old->cells != now.cells;
  if (cells_changed) out += HideCursor;
  if (full) out += "\x1b[0m\x1b[?7l\x1b[2J";

  int at_row = 0, at_column = 0;  // where the terminal's cursor is; 0 unknown
  int colour = -1;                // the colour in force; -1 unknown
  for (int r = 0; r < Console::Rows; ++r) {
    for (int c = 0; c < Console::Columns; ++c) {
      const Cell& cell = now.cells[r][c];
      if (!full && cell == old->cells[r][c]) continue;
      if (r + 1 != at_row || c + 1 != at_column) move_to(out, r + 1, c + 1);
      if (cell.color != colour) set_colour(out, colour = cell.color);
      if (utf8) {
        out += cp437_utf8(cell.ch);
      } else {
        out += cp437_ascii(cell.ch);
      }
      at_row = r + 1;
      at_column = c + 2;  // past column 80 it stays put: unknown, so moved next time
    }
  }

  if (full || old->insert_cursor != now.insert_cursor) cursor_shape(out, now.insert_cursor);
  if (now.cursor_visible) {
    const bool moved = cells_changed || old->cursor_row != now.cursor_row ||
                       old->cursor_column != now.cursor_column;
    if (moved) move_to(out, now.cursor_row, now.cursor_column);
    if (cells_changed || !old->cursor_visible) out += ShowCursor;
  } else if (!cells_changed && old->cursor_visible) {
    out += HideCursor;
  }
  return out;
}

std::string Renderer::render(const Frame& now) {
  std::string out = render_diff(last_, now, utf8_);
  last_ = now;
  return out;
}

}  // namespace kestra
