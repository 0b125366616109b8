#include "platform/console.h"

#include <algorithm>

#include "platform/failure.h"
#include "platform/places.h"

namespace kestra {

Console::Console() = default;

void Console::put_char(std::uint8_t byte) {
  switch (byte) {
    case 7:
      ++rings_;
      return;
    case 9:
      do put_char(' '); while ((cursor_column_ - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      line_end();
      return;
    case 12:
      clear_screen();
      return;
    case 28:
      advance();
      return;
    case 29:
      if (cursor_column_ > 1) {
        --cursor_column_;
      } else if (cursor_row_ > 1) {
        --cursor_row_;
        cursor_column_ = Columns;
      }
      ++version_;
      return;
    default:
      put_plain(byte);
      return;
  }
}

void Console::put_plain_run(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // At the start of the last scrolled row, whole rows each end in a
    // scroll: of those, all but the last 23 leave nothing on the screen.
    if (cursor_row_ == ScrollRows && cursor_column_ == 1) {
      const std::size_t rows = (bytes.size() - at) / Columns;
      if (rows > ScrollRows - 1) {
        at += (rows - (ScrollRows - 1)) * Columns;
        ++version_;
      }
    }
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, Columns + 1 - cursor_column_);
    for (std::size_t i = 0; i < n; ++i) put_plain(static_cast<std::uint8_t>(bytes[at + i]));
    at += n;
  }
}

void Console::advance() {
  ++version_;
  if (++cursor_column_ > Columns) line_end();
}

void Console::line_end() {
  ++version_;
  cursor_column_ = 1;
  if (cursor_row_ < ScrollRows) {
    ++cursor_row_;
  } else {
    // Row 25 stays put: it holds the name line while the rest scrolls.
    scroll_up();
    cursor_row_ = ScrollRows;
  }
}

void Console::scroll_up() {
  std::copy(cells_.begin() + 1, cells_.begin() + ScrollRows, cells_.begin());
  cells_[ScrollRows - 1].fill(Cell{});
}

void Console::print_text(std::string_view text) {
  const int left = Columns + 1 - cursor_column_;
  if (static_cast<int>(text.size()) > left && cursor_column_ != 1) line_end();
  for (char c : text) put_char(static_cast<std::uint8_t>(c));
}

void Console::print_line(std::string_view text) {
  print_text(text);
  line_end();
}

void Console::clear_screen() {
  for (auto& row : cells_) row.fill(Cell{});
  cursor_row_ = 1;
  cursor_column_ = 1;
  ++version_;
}

void Console::set_color(int foreground) {
  if (foreground < 0 || foreground > 31) fail(error::IllegalFunctionCall, place::SetColor);
  color_ = foreground;
}

void Console::locate(std::optional<int> row, std::optional<int> column, std::optional<int> show) {
  if (row && (*row < 1 || *row > Rows)) fail(error::IllegalFunctionCall, place::LocateRow);
  if (column && (*column < 1 || *column > Columns))
    fail(error::IllegalFunctionCall, place::LocateColumn);
  if (show) set_cursor_visible(*show != 0);
  if (row) cursor_row_ = *row;
  if (column) cursor_column_ = *column;
  ++version_;
}

void Console::set_cursor_visible(bool visible) {
  if (visible != cursor_visible_) ++version_;
  cursor_visible_ = visible;
}

void Console::set_insert_cursor(bool tall) {
  if (tall != insert_cursor_) ++version_;
  insert_cursor_ = tall;
}

std::string Console::row_text(int row) const {
  std::string text;
  text.reserve(Columns);
  for (const Cell& c : cells_[row - 1]) text.push_back(static_cast<char>(c.ch));
  return text;
}

std::string Console::dump() const {
  std::string out;
  for (int r = 1; r <= Rows; ++r) {
    std::string line = row_text(r);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace kestra
