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
  if (bytes.empty()) return;
  ++version_;
  const auto color = static_cast<std::uint8_t>(color_);
  const auto store = [color](std::array<Cell, Columns>& row, int column, const char* from, std::size_t n) {
    Cell* to = row.data() + (column - 1);
    for (std::size_t i = 0; i < n; ++i) to[i] = Cell{static_cast<std::uint8_t>(from[i]), color};
  };
  // The rest of the cursor's row, and its line end if the run fills it.
  const std::size_t first = std::min<std::size_t>(bytes.size(), Columns + 1 - cursor_column_);
  store(cells_[cursor_row_ - 1], cursor_column_, bytes.data(), first);
  cursor_column_ += static_cast<int>(first);
  if (cursor_column_ <= Columns) return;
  line_end();
  // From the start of a row that scrolls, the rest fills `full` whole
  // rows, each ending in a line end, and `part` bytes of the row after
  // them. Counted from the cursor's row, the k-th row the run writes ends
  // on the screen at k - scrolls: the screen scrolls once for each row
  // the run goes below the last scrolled row, and all at once here.
  const std::string_view rest = bytes.substr(first);
  const int start = cursor_row_;
  const auto full = static_cast<std::uint64_t>(rest.size() / Columns);
  const auto part = static_cast<int>(rest.size() % Columns);
  const std::uint64_t below = start + full;  // the row the cursor ends on, unscrolled
  const std::uint64_t scrolls = below > ScrollRows ? below - ScrollRows : 0;
  if (scrolls > 0) {
    const int kept = scrolls < ScrollRows ? ScrollRows - static_cast<int>(scrolls) : 0;
    std::copy(cells_.begin() + (ScrollRows - kept), cells_.begin() + ScrollRows, cells_.begin());
    std::fill(cells_.begin() + kept, cells_.begin() + ScrollRows, std::array<Cell, Columns>{});
  }
  // Only the rows that stay on the screen are stored.
  const std::uint64_t shown_from = scrolls >= static_cast<std::uint64_t>(start) ? scrolls - start + 1 : 0;
  for (std::uint64_t k = shown_from; k <= full; ++k) {
    const std::size_t n = k < full ? Columns : static_cast<std::size_t>(part);
    const auto row = static_cast<std::size_t>(start + k - scrolls - 1);
    store(cells_[row], 1, rest.data() + k * Columns, n);
  }
  cursor_row_ = static_cast<int>(below - scrolls);
  cursor_column_ = part + 1;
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
