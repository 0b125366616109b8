#pragma once
// The text screen as a value: 25 rows of 80 cells of (byte, colour), the
// cursor and the colour that the next character gets. No I/O happens here
// and nothing but a bad argument throws: a terminal backend draws this model
// (see render.h), and the bell that byte 7 rings is only counted, for the
// Ui to sound. So every screen of the program can be tested as plain data.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/mark_sink.h"

namespace kestra {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t color = 7;
  bool operator==(const Cell&) const = default;
};

class Console : public MarkSink {
 public:
  static constexpr int Rows = 25;
  static constexpr int Columns = 80;
  // The rows that scroll; the last row stays put.
  static constexpr int ScrollRows = 24;
  using Cells = std::array<std::array<Cell, Columns>, Rows>;

  Console();

  // Character output.
  void put_char(std::uint8_t byte);
  // Whether put_char shows `byte` in a cell at the cursor and moves on,
  // with nothing else to do: every byte but the controls it acts on.
  static constexpr bool shows_plainly(std::uint8_t byte) {
    return byte != 7 && byte != 9 && byte != 10 && byte != 12 && byte != 13 && byte != 28 &&
           byte != 29;
  }
  // put_char of a byte that shows plainly, without the dispatch: the
  // converters' progress marks come millions to a file.
  void put_plain(std::uint8_t byte) {
    cells_[cursor_row_ - 1][cursor_column_ - 1] = Cell{byte, static_cast<std::uint8_t>(color_)};
    ++version_;
    if (++cursor_column_ > Columns) line_end();
  }
  // put_plain of each byte, where all show plainly; a long run stores only
  // what is not scrolled away before its end.
  void put_plain_run(std::string_view bytes);
  void advance();
  void line_end();
  void print_text(std::string_view text) override;
  void print_line(std::string_view text) override;
  void clear_screen();
  void set_color(int foreground);
  void locate(std::optional<int> row, std::optional<int> column,
              std::optional<int> show = std::nullopt);

  // Byte 7 rings the bell. The rings wait here until the Ui takes them
  // (right after the operation that rang) and sounds them.
  int rings() const { return rings_; }
  int take_rings() { return std::exchange(rings_, 0); }

  // State, rows and columns counted from 1.
  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  const Cells& cells() const { return cells_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  bool cursor_visible() const { return cursor_visible_; }
  void set_cursor_visible(bool visible);
  // The taller block cursor of insert mode.
  bool insert_cursor() const { return insert_cursor_; }
  void set_insert_cursor(bool tall);
  int color() const { return color_; }

  // Changes with every change of what the screen shows, so a renderer can
  // skip frames in which nothing happened.
  std::uint64_t version() const { return version_; }

  // Test helpers: the bytes of one row (trailing blanks kept), and all 25
  // rows, one a line, trailing blanks cut.
  std::string row_text(int row) const;
  std::string dump() const;

 private:
  void scroll_up();

  Cells cells_{};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  bool cursor_visible_ = false;
  bool insert_cursor_ = false;
  int color_ = 7;
  std::uint64_t version_ = 0;
  int rings_ = 0;
};

}  // namespace kestra
