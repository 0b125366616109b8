#pragma once
// The edited keyboard entry of the file-name dialogue. The editing is a
// state machine fed one key at a time (as poll_key gives them) that writes
// only to the Console model, so it runs in tests with no terminal;
// read_entry is the loop that feeds it from the Ui and sounds its bells.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace kestra {

class Console;
class Ui;

// The one value of a finished entry: leading spaces skipped, then either a
// double-quoted text (to the next quote or the end, kept as typed) or the
// text up to a comma with its trailing spaces cut. None when anything but
// spaces follows the value.
std::optional<std::string> parse_entry_value(std::string_view entry);

class EntryEditor {
 public:
  static constexpr std::size_t MaxLength = 255;

  struct Outcome {
    enum Kind {
      go_on,      // waiting for the next key
      refused,    // the key was ignored; the caller sounds the error chirp
      redo,       // not a single value: "?Redo from start", prompt again
      accepted,   // Enter with a good value
      break_end,  // Ctrl-C (a pending break comes as Ctrl-C)
    };
    Kind kind = go_on;
    std::string value;
  };

  explicit EntryEditor(Console& console);

  // Writes the prompt and begins an empty entry at the cursor.
  void start(std::string_view prompt, bool stay_on_line);
  // One key; none changes nothing.
  Outcome feed(Key key);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_mode_; }

 private:
  struct Spot {
    int row;
    int column;
  };

  void begin_entry();
  Outcome waiting(Outcome::Kind kind);
  Outcome type(char byte);
  Outcome tab();
  Outcome enter();
  void set_insert_mode(bool on);
  void redraw(std::size_t from, std::size_t cells_before);
  void write_char(std::size_t index);
  void put(std::uint8_t byte);
  void place_cursor();
  std::size_t cells() const;

  Console& console_;
  std::string prompt_;
  bool stay_on_line_ = false;
  std::string text_;
  std::size_t cursor_ = 0;
  bool insert_mode_ = false;
  // spots_[i] is the screen cell of character i, spots_.back() the cell just
  // after the entry. Kept in step with the scrolling, so a row may drop
  // below 1 once it has scrolled off the top.
  std::vector<Spot> spots_;
};

// Writes the prompt, lets the user edit one line and returns its value
// after Enter; after Enter a line end follows unless `stay_on_line`.
// Throws BreakRequest on Ctrl-C or a pending break. The cursor is left
// hidden and in its normal shape.
std::string read_entry(Ui& ui, std::string_view prompt, bool stay_on_line);

}  // namespace kestra
