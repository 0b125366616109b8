#include "platform/read_entry.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/ui.h"

namespace kestra {

namespace {

// The bytes with an editing role.
constexpr char CtrlC = 3;
constexpr char CtrlE = 5;
constexpr char Bell = 7;
constexpr char Backspace = 8;
constexpr char Tab = 9;
constexpr char Enter = 13;
constexpr char CtrlN = 14;
constexpr char CtrlR = 18;
constexpr char Escape = 27;
constexpr char RightByte = 28;
constexpr char LeftByte = 29;
constexpr char Rubout = 127;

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

// What a key does; `byte` is what a typed key types. Every extended key
// without an editing role is refused.
Action action_of(Key key, char& byte) {
  if (key.is_extended()) {
    if (key.is(PcKey::Left)) return Action::left;
    if (key.is(PcKey::Right)) return Action::right;
    if (key.is(PcKey::End)) return Action::end;
    if (key.is(PcKey::Ins)) return Action::toggle_insert;
    if (key.is(PcKey::Del)) return Action::delete_here;
    if (key.is(PcKey::End, Modifier::Ctrl)) return Action::cut;
    if (key.is(PcKey::PgDn, Modifier::Ctrl)) {
      byte = 1;
      return Action::type;
    }
    return Action::refuse;
  }
  byte = key.byte;
  switch (byte) {
    case CtrlC: return Action::break_end;
    case CtrlE: return Action::cut;
    case Backspace: return Action::backspace;
    case Tab: return Action::tab;
    case Enter: return Action::enter;
    case CtrlN: return Action::end;
    case CtrlR: return Action::toggle_insert;
    case Escape: return Action::clear;
    case RightByte: return Action::right;
    case LeftByte: return Action::left;
    case Rubout: return Action::delete_here;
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

constexpr std::string_view RedoMessage = "?Redo from start";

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

EntryEditor::Outcome EntryEditor::feed(Key key) {
  if (key.none()) return Outcome{};
  console_.set_cursor_visible(false);

  char byte = 0;
  const Action action = action_of(key, byte);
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

EntryEditor::Outcome EntryEditor::type(char byte) {
  const bool at_end = cursor_ == text_.size();
  // A full entry takes nothing more: in insert mode the last character is
  // not pushed off the end either.
  if ((at_end || insert_mode_) && text_.size() >= MaxLength) return waiting(Outcome::refused);

  const std::size_t cells_before = cells();
  if (at_end || insert_mode_) {
    text_.insert(cursor_, 1, byte);
  } else {
    text_[cursor_] = byte;
  }
  // Only a newly typed bell rings; redrawing one stays silent.
  if (byte == Bell) console_.put_char(Bell);
  redraw(cursor_, cells_before);
  ++cursor_;
  place_cursor();
  return waiting(Outcome::go_on);
}

EntryEditor::Outcome EntryEditor::tab() {
  const std::size_t spaces = 8 - spots_[cursor_].column % 8;
  if (text_.size() + spaces >= MaxLength) return waiting(Outcome::refused);
  for (std::size_t i = 0; i < spaces; ++i) type(' ');
  return waiting(Outcome::go_on);
}

EntryEditor::Outcome EntryEditor::enter() {
  if (!stay_on_line_) console_.line_end();
  std::optional<std::string> value = parse_entry_value(text_);
  if (!value) {
    for (char c : RedoMessage) console_.put_char(static_cast<std::uint8_t>(c));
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
    if (byte != Bell && ++next.column > Console::Columns) next = Spot{at.row + 1, 1};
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
  if (byte == Bell) return;
  const bool scrolls =
      console_.cursor_column() == Console::Columns && console_.cursor_row() >= 24;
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
  return text_.size() - static_cast<std::size_t>(std::count(text_.begin(), text_.end(), Bell));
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
    // A pending break comes as Ctrl-C before any key typed ahead, so the
    // key taken with a break pending is never typed.
    const Key key = ui.poll_key();
    if (key.none()) continue;
    EntryEditor::Outcome outcome = editor.feed(key);
    ui.sound_bells();  // a typed bell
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
