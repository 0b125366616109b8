#include "platform/read_entry.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/ui.h"

namespace kestra {

namespace {

// The bytes with an editing role.
constexpr std::uint8_t ctrl_c = 3;
constexpr std::uint8_t ctrl_e = 5;
constexpr std::uint8_t bell = 7;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t tab_byte = 9;
constexpr std::uint8_t enter_byte = 13;
constexpr std::uint8_t ctrl_n = 14;
constexpr std::uint8_t ctrl_r = 18;
constexpr std::uint8_t escape = 27;
constexpr std::uint8_t right_byte = 28;
constexpr std::uint8_t left_byte = 29;
constexpr std::uint8_t delete_byte = 127;

// The scan codes of the extended keys with an editing role; every other
// extended key is refused.
constexpr std::uint8_t scan_left = 75;
constexpr std::uint8_t scan_right = 77;
constexpr std::uint8_t scan_end = 79;
constexpr std::uint8_t scan_ins = 82;
constexpr std::uint8_t scan_del = 83;
constexpr std::uint8_t scan_ctrl_end = 117;
constexpr std::uint8_t scan_ctrl_pgdn = 118;

enum class Action {
  type,
  tab,
  backspace,
  delete_here,
  left,
  right,
  end,
  cut,
  clear,
  toggle_insert,
  enter,
  break_end,
  refuse,
};

Action action_of(std::string_view key, std::uint8_t& byte) {
  if (key.size() == 2 && key[0] == '\0') {
    switch (static_cast<std::uint8_t>(key[1])) {
      case scan_left: return Action::left;
      case scan_right: return Action::right;
      case scan_end: return Action::end;
      case scan_ins: return Action::toggle_insert;
      case scan_del: return Action::delete_here;
      case scan_ctrl_end: return Action::cut;
      case scan_ctrl_pgdn:
        byte = 1;
        return Action::type;
      default: return Action::refuse;
    }
  }
  if (key.size() != 1) return Action::refuse;
  byte = static_cast<std::uint8_t>(key[0]);
  switch (byte) {
    case ctrl_c: return Action::break_end;
    case ctrl_e: return Action::cut;
    case backspace: return Action::backspace;
    case tab_byte: return Action::tab;
    case enter_byte: return Action::enter;
    case ctrl_n: return Action::end;
    case ctrl_r: return Action::toggle_insert;
    case escape: return Action::clear;
    case right_byte: return Action::right;
    case left_byte: return Action::left;
    case delete_byte: return Action::delete_here;
    case 2: case 6: case 10: case 11: case 12: case 30: case 31:
      return Action::refuse;
    default: return Action::type;
  }
}

// Keys that end insert mode besides doing their own work.
bool ends_insert_mode(Action action) {
  switch (action) {
    case Action::cut:
    case Action::end:
    case Action::clear:
    case Action::left:
    case Action::right:
    case Action::enter:
    case Action::break_end:
      return true;
    default:
      return false;
  }
}

constexpr std::string_view redo_message = "?Redo from start";

}  // namespace

std::optional<std::string> parse_entry_value(std::string_view entry) {
  const std::size_t first = std::min(entry.find_first_not_of(' '), entry.size());
  std::string_view value;
  std::string_view rest;
  if (first < entry.size() && entry[first] == '"') {
    const std::size_t close = entry.find('"', first + 1);
    if (close == std::string_view::npos) {
      value = entry.substr(first + 1);
    } else {
      value = entry.substr(first + 1, close - first - 1);
      rest = entry.substr(close + 1);
    }
  } else {
    const std::size_t comma = entry.find(',', first);
    value = entry.substr(first, comma == std::string_view::npos ? comma : comma - first);
    if (comma != std::string_view::npos) rest = entry.substr(comma);
    value = value.substr(0, value.find_last_not_of(' ') + 1);
  }
  if (rest.find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
  return std::string(value);
}

EntryEditor::EntryEditor(Console& console) : console_(console) {}

void EntryEditor::start(std::string_view prompt, bool stay_on_line) {
  prompt_ = prompt;
  stay_on_line_ = stay_on_line;
  // Byte by byte: a prompt is not moved to the next row when it does not fit.
  for (char c : prompt_) console_.put_char(static_cast<std::uint8_t>(c));
  begin_entry();
}

void EntryEditor::begin_entry() {
  text_.clear();
  cursor_ = 0;
  spots_.assign(1, Spot{console_.cursor_row(), console_.cursor_column()});
  set_insert_mode(false);
  console_.set_cursor_visible(true);
}

EntryEditor::Outcome EntryEditor::waiting(Outcome::Kind kind) {
  console_.set_cursor_visible(true);
  return Outcome{kind, {}};
}

EntryEditor::Outcome EntryEditor::feed(std::string_view key) {
  if (key.empty()) return Outcome{};
  console_.set_cursor_visible(false);

  std::uint8_t byte = 0;
  // The key taken consumes a pending break, whatever key it was.
  const Action action =
      console_.break_pending ? Action::break_end : action_of(key, byte);
  console_.break_pending = false;
  if (ends_insert_mode(action)) set_insert_mode(false);

  const std::size_t cells_before = cells();
  switch (action) {
    case Action::type:
      return type(byte);
    case Action::tab:
      return tab();
    case Action::backspace:
      if (cursor_ > 0) {
        text_.erase(--cursor_, 1);
        redraw(cursor_, cells_before);
      }
      break;
    case Action::delete_here:
      if (cursor_ < text_.size()) {
        text_.erase(cursor_, 1);
        redraw(cursor_, cells_before);
      }
      break;
    case Action::left:
      if (cursor_ > 0) --cursor_;
      break;
    case Action::right:
      if (cursor_ < text_.size()) ++cursor_;
      break;
    case Action::end:
      cursor_ = text_.size();
      break;
    case Action::cut:
      text_.resize(cursor_);
      redraw(cursor_, cells_before);
      break;
    case Action::clear:
      text_.clear();
      cursor_ = 0;
      redraw(0, cells_before);
      break;
    case Action::toggle_insert:
      set_insert_mode(!insert_mode_);
      break;
    case Action::enter:
      return enter();
    case Action::break_end:
      return Outcome{Outcome::break_end, {}};
    case Action::refuse:
      return waiting(Outcome::refused);
  }
  place_cursor();
  return waiting(Outcome::go_on);
}

EntryEditor::Outcome EntryEditor::type(std::uint8_t byte) {
  const bool at_end = cursor_ == text_.size();
  // A full entry takes nothing more: in insert mode the last character is
  // not pushed off the end either.
  if ((at_end || insert_mode_) && text_.size() >= max_length) return waiting(Outcome::refused);

  const std::size_t cells_before = cells();
  if (at_end || insert_mode_) {
    text_.insert(cursor_, 1, static_cast<char>(byte));
  } else {
    text_[cursor_] = static_cast<char>(byte);
  }
  // Only a newly typed bell rings; redrawing one stays silent.
  if (byte == bell) console_.put_char(bell);
  redraw(cursor_, cells_before);
  ++cursor_;
  place_cursor();
  return waiting(Outcome::go_on);
}

EntryEditor::Outcome EntryEditor::tab() {
  const std::size_t spaces = 8 - spots_[cursor_].column % 8;
  if (text_.size() + spaces >= max_length) return waiting(Outcome::refused);
  for (std::size_t i = 0; i < spaces; ++i) type(' ');
  return waiting(Outcome::go_on);
}

EntryEditor::Outcome EntryEditor::enter() {
  if (!stay_on_line_) console_.line_end();
  std::optional<std::string> value = parse_entry_value(text_);
  if (!value) {
    for (char c : redo_message) console_.put_char(static_cast<std::uint8_t>(c));
    console_.line_end();
    start(prompt_, stay_on_line_);
    return waiting(Outcome::redo);
  }
  return Outcome{Outcome::accepted, std::move(*value)};
}

void EntryEditor::set_insert_mode(bool on) {
  insert_mode_ = on;
  console_.set_insert_cursor(on);
}

// Writes the entry again from `from` on after a change that kept what lies
// before it, then blanks the cells it no longer fills.
void EntryEditor::redraw(std::size_t from, std::size_t cells_before) {
  spots_.resize(text_.size() + 1);
  for (std::size_t i = from; i < text_.size(); ++i) write_char(i);
  const Spot end = spots_.back();
  if (end.row < 1) return;
  console_.locate(end.row, end.column);
  for (std::size_t n = cells(); n < cells_before; ++n) put(' ');
}

void EntryEditor::write_char(std::size_t index) {
  const Spot at = spots_[index];
  const auto byte = static_cast<std::uint8_t>(text_[index]);
  if (at.row < 1) {
    // Scrolled off the top: nothing to draw, but keep the layout going.
    Spot next = at;
    if (byte != bell && ++next.column > Console::columns) next = Spot{at.row + 1, 1};
    spots_[index + 1] = next;
    return;
  }
  console_.locate(at.row, at.column);
  put(byte);
  spots_[index + 1] = Spot{console_.cursor_row(), console_.cursor_column()};
}

// put_char, keeping the spots in step when the write scrolls rows 1 to 24.
void EntryEditor::put(std::uint8_t byte) {
  // A bell fills no cell; it rang when it was typed.
  if (byte == bell) return;
  const bool scrolls =
      console_.cursor_column() == Console::columns && console_.cursor_row() >= 24;
  console_.put_char(byte);
  if (!scrolls) return;
  for (Spot& spot : spots_) {
    if (spot.row <= 24) --spot.row;
  }
}

void EntryEditor::place_cursor() {
  const Spot at = spots_[cursor_];
  if (at.row >= 1) console_.locate(at.row, at.column);
}

std::size_t EntryEditor::cells() const {
  return text_.size() - static_cast<std::size_t>(std::count(text_.begin(), text_.end(), bell));
}

std::string read_entry(Ui& ui, std::string_view prompt, bool stay_on_line) {
  Console& console = ui.console();
  // However the entry ends, the cursor is left hidden and in its normal shape.
  struct Restore {
    Console& console;
    ~Restore() {
      console.set_insert_cursor(false);
      console.set_cursor_visible(false);
    }
  } restore{console};

  EntryEditor editor(console);
  editor.start(prompt, stay_on_line);
  for (;;) {
    const std::string key = ui.poll_key();
    if (key.empty()) continue;
    EntryEditor::Outcome outcome = editor.feed(key);
    switch (outcome.kind) {
      case EntryEditor::Outcome::refused:
        ui.error_chirp();
        break;
      case EntryEditor::Outcome::accepted:
        return std::move(outcome.value);
      case EntryEditor::Outcome::break_end:
        throw BreakRequest{};
      case EntryEditor::Outcome::go_on:
      case EntryEditor::Outcome::redo:
        break;
    }
  }
}

}  // namespace kestra
