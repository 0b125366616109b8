#pragma once
// What must hold for any keyboard input: the properties that the fuzz
// targets for the key decoder and the line entry check, and that
// tests/test_fuzz_regressions.cpp checks again on every kept input. Each
// check returns "" when all holds, or what did not.
//
// The first bytes of a case are settings:
//   key_decoder: byte 0 bit 0 the erase byte (8 or 127), bit 1 UTF-8;
//     byte 1 where the bytes are split; the rest is what the terminal sends.
//   entry: byte 0 the row and byte 1 the column the entry starts at, byte 2
//     the prompt's length (bits 0-5) and stay_on_line (bit 6); the rest are
//     keys: 0x00 and the next byte an extended key, 0xFF a poll that found
//     no key, any other byte that character key. The same bytes, settings
//     included, are also one entry's text for parse_entry_value.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/conversion_checks.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/key_decoder.h"
#include "platform/keys.h"
#include "platform/read_entry.h"

namespace kestra::fuzz {

// Key decoder -------------------------------------------------------------------

inline std::vector<Key> take_keys(KeyDecoder& d) {
  std::vector<Key> keys;
  while (d.has_key()) keys.push_back(d.take_key());
  return keys;
}

inline std::string shown_keys(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys) out += (out.empty() ? "" : " ") + shown(k.text());
  return out;
}

inline std::string check_key_decoder(std::span<const std::uint8_t> data) {
  using namespace std::chrono_literals;
  const auto at = [&](std::size_t i) -> unsigned { return i < data.size() ? data[i] : 0; };
  const KeyDecoder::Options options{.erase_byte = static_cast<std::uint8_t>((at(0) & 1) ? 8 : 127),
                                    .utf8 = (at(0) & 2) != 0};
  const std::string_view bytes =
      as_text(data.size() > 2 ? data.subspan(2) : std::span<const std::uint8_t>{});
  const KeyDecoder::time_point t0{std::chrono::hours(1)};
  const auto settled = t0 + 1s;

  // All at once.
  KeyDecoder whole(options);
  whole.add(bytes, t0);
  whole.timeout(settled);
  if (whole.deadline()) return "key decoder: something still waits after the timeout";
  const std::vector<Key> keys = take_keys(whole);

  // One byte at a time, with the time looked at in between.
  KeyDecoder single(options);
  for (char c : bytes) {
    single.add(static_cast<std::uint8_t>(c), t0);
    single.timeout(t0);
  }
  single.timeout(settled);
  if (const auto got = take_keys(single); got != keys)
    return "key decoder: byte by byte gives " + shown_keys(got) + " instead of " + shown_keys(keys);

  // In pieces of 1 to 8 bytes.
  KeyDecoder pieces(options);
  unsigned seed = at(1) * 2654435761u + 1;
  for (std::size_t i = 0; i < bytes.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(bytes.size() - i, 1 + (seed >> 16) % 8);
    pieces.add(bytes.substr(i, n), t0);
    i += n;
  }
  pieces.timeout(settled);
  if (const auto got = take_keys(pieces); got != keys)
    return "key decoder: in pieces gives " + shown_keys(got) + " instead of " + shown_keys(keys);

  // Split in two: when nothing waits after the first part, the keys are
  // those of the two parts; after a long gap they are anyway, as nothing
  // typed later joins an old sequence.
  const std::size_t split = bytes.empty() ? 0 : at(1) % (bytes.size() + 1);
  KeyDecoder first(options), second(options);
  first.add(bytes.substr(0, split), t0);
  const bool idle = !first.deadline();
  first.timeout(settled);
  second.add(bytes.substr(split), t0);
  second.timeout(settled);
  std::vector<Key> parts = take_keys(first);
  for (const Key& k : take_keys(second)) parts.push_back(k);
  if (idle && parts != keys)
    return "key decoder: split at " + std::to_string(split) + " with nothing waiting gives " +
           shown_keys(parts) + " instead of " + shown_keys(keys);
  KeyDecoder gap(options);
  gap.add(bytes.substr(0, split), t0);
  gap.add(bytes.substr(split), t0 + 1s);
  gap.timeout(t0 + 2s);
  if (const auto got = take_keys(gap); got != parts)
    return "key decoder: after a gap at " + std::to_string(split) + " gives " + shown_keys(got) +
           " instead of " + shown_keys(parts);

  // Every key is one byte (never 0) or 0 and a scan code (never 0).
  for (const Key& k : keys) {
    const bool ok = k.is_extended() ? k.byte == 0 : k.byte != 0;
    if (!ok) return "key decoder: a key " + shown(k.text()) + " scan " + std::to_string(k.scan);
  }
  // Without Esc and without bytes from 128 on, every byte is one key.
  if (bytes.find('\x1b') == std::string_view::npos &&
      std::all_of(bytes.begin(), bytes.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    if (keys.size() != bytes.size())
      return "key decoder: " + std::to_string(bytes.size()) + " plain bytes give " +
             std::to_string(keys.size()) + " keys";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      const Key want = b == options.erase_byte ? Key::character('\b')
                       : b == 0                ? Key::extended(CtrlAtScanCode)
                                               : Key::character(bytes[i]);
      if (keys[i] != want)
        return "key decoder: byte " + shown(bytes.substr(i, 1)) + " gives " + shown(keys[i].text());
    }
  }
  return {};
}

// The value of an entry -------------------------------------------------------

// The value rules read one character at a time.
inline std::optional<std::string> entry_value_by_the_rules(std::string_view entry) {
  std::size_t i = 0;
  while (i < entry.size() && entry[i] == ' ') ++i;
  std::string value;
  if (i < entry.size() && entry[i] == '"') {
    for (++i; i < entry.size() && entry[i] != '"'; ++i) value.push_back(entry[i]);
    if (i < entry.size()) ++i;  // the closing quote
  } else {
    for (; i < entry.size() && entry[i] != ','; ++i) value.push_back(entry[i]);
    while (!value.empty() && value.back() == ' ') value.pop_back();
  }
  for (; i < entry.size(); ++i)
    if (entry[i] != ' ') return std::nullopt;
  return value;
}

inline std::string check_entry_value(std::string_view entry) {
  const std::optional<std::string> value = parse_entry_value(entry);
  if (value != entry_value_by_the_rules(entry))
    return "entry value of " + shown(entry) + ": " + (value ? shown(*value) : "none") +
           ", the rules give " +
           (entry_value_by_the_rules(entry) ? shown(*entry_value_by_the_rules(entry)) : "none");
  if (!value) return {};
  const std::string& v = *value;
  if (entry.find(v) == std::string_view::npos)
    return "entry value " + shown(v) + " is not part of " + shown(entry);
  const std::size_t first = entry.find_first_not_of(' ');
  const bool quoted = first != std::string_view::npos && entry[first] == '"';
  if (quoted && v.find('"') != std::string::npos)
    return "a quoted value holds a quote: " + shown(v);
  if (!quoted &&
      (v.find(',') != std::string::npos || (!v.empty() && (v.front() == ' ' || v.back() == ' '))))
    return "an unquoted value with a comma or an outer space: " + shown(v);
  // A value the user typed in quotes, with spaces around, comes back as it is.
  if (v.find('"') == std::string::npos && parse_entry_value("  \"" + v + "\"  ") != v)
    return "the value " + shown(v) + " in quotes does not come back";
  return {};
}

// The line entry's editor -----------------------------------------------------

// The editing keys' rules on the entry alone: its text, the cursor and
// insert mode, for each key as poll_key gives it. `column` is the screen
// column (from 1) of the cursor, which a Tab needs.
struct EntryModel {
  enum Result { go_on, refused, enter, break_end };
  std::string text;
  std::size_t cursor = 0;
  bool insert = false;

  Result type(char ch) {
    const bool at_end = cursor == text.size();
    if ((at_end || insert) && text.size() >= EntryEditor::MaxLength) return refused;
    if (at_end || insert)
      text.insert(cursor, 1, ch);
    else
      text[cursor] = ch;
    ++cursor;
    return go_on;
  }

  enum Role {
    typed, tab, back, del, left, right, end, cut, clear, toggle, enter_key, break_key, refuse
  };

  // What a key does; `ch` is what a typed key types.
  static Role role_of(kestra::Key key, char& ch) {
    ch = key.byte;
    if (key.is_extended()) {
      if (key.is(PcKey::Left)) return left;
      if (key.is(PcKey::Right)) return right;
      if (key.is(PcKey::End)) return end;
      if (key.is(PcKey::Ins)) return toggle;
      if (key.is(PcKey::Del)) return del;
      if (key.is(PcKey::End, Modifier::Ctrl)) return cut;
      if (key.is(PcKey::PgDn, Modifier::Ctrl)) {
        ch = 1;
        return typed;
      }
      return refuse;
    }
    switch (static_cast<std::uint8_t>(ch)) {
      case 3: return break_key;
      case 5: return cut;
      case 8: return back;
      case 9: return tab;
      case 13: return enter_key;
      case 14: return end;
      case 18: return toggle;
      case 27: return clear;
      case 28: return right;
      case 29: return left;
      case 127: return del;
      case 2: case 6: case 10: case 11: case 12: case 30: case 31: return refuse;
      default: return typed;
    }
  }

  Result feed(kestra::Key key, int column) {
    if (key.none()) return go_on;
    char ch = 0;
    const Role k = role_of(key, ch);
    if (k == cut || k == end || k == clear || k == left || k == right || k == enter_key ||
        k == break_key)
      insert = false;
    switch (k) {
      case typed:
        return type(ch);
      case tab: {
        const std::size_t spaces = static_cast<std::size_t>(8 - column % 8);
        if (text.size() + spaces >= EntryEditor::MaxLength) return refused;
        for (std::size_t i = 0; i < spaces; ++i) type(' ');
        return go_on;
      }
      case back:
        if (cursor > 0) text.erase(--cursor, 1);
        return go_on;
      case del:
        if (cursor < text.size()) text.erase(cursor, 1);
        return go_on;
      case left:
        if (cursor > 0) --cursor;
        return go_on;
      case right:
        if (cursor < text.size()) ++cursor;
        return go_on;
      case end:
        cursor = text.size();
        return go_on;
      case cut:
        text.resize(cursor);
        return go_on;
      case clear:
        text.clear(), cursor = 0;
        return go_on;
      case toggle:
        insert = !insert;
        return go_on;
      case enter_key:
        return enter;
      case break_key:
        return break_end;
      case refuse:
        return refused;
    }
    return go_on;
  }
};

inline std::string check_entry_editor(std::span<const std::uint8_t> data) {
  const auto at = [&](std::size_t i) -> unsigned { return i < data.size() ? data[i] : 0; };
  Console console;
  EntryEditor editor(console);
  const std::string prompt(at(2) & 63, 'P');
  const bool stay_on_line = (at(2) & 64) != 0;

  // Where the entry's character i stands while nothing has scrolled.
  struct Start {
    int row, column;
    bool checkable;  // the longest entry ends above row 24: nothing scrolls
  } start{};
  std::size_t longest = 0;  // cells the entry has filled at most
  const auto begin = [&] {
    start = {console.cursor_row(), console.cursor_column(), false};
    start.checkable = start.row + (start.column - 1 + static_cast<int>(EntryEditor::MaxLength)) /
                                      Console::Columns <=
                      23;
    longest = 0;
  };
  const auto spot = [&](std::size_t i) {
    const int k = start.column - 1 + static_cast<int>(i);
    return std::pair{start.row + k / Console::Columns, k % Console::Columns + 1};
  };

  try {
    console.locate(1 + static_cast<int>(at(0) % Console::Rows),
                   1 + static_cast<int>(at(1) % Console::Columns));
    editor.start(prompt, stay_on_line);
    begin();
    EntryModel model;
    for (std::size_t i = 3; i < data.size(); ++i) {
      Key key;
      if (data[i] == 0xFF) {
        key = Key{};
      } else if (data[i] == 0 && i + 1 < data.size()) {
        key = Key::extended(data[++i]);
      } else {
        key = Key::character(static_cast<char>(data[i]));
      }
      const std::string text_before = editor.text();
      const std::size_t cursor_before = editor.cursor();
      const bool insert_before = editor.insert_mode();
      const std::size_t cells_before_cursor = static_cast<std::size_t>(
          std::count_if(text_before.begin(), text_before.begin() + static_cast<long>(cursor_before),
                        [](char ch) { return ch != '\a'; }));
      const int cursor_column =
          static_cast<int>((start.column - 1 + cells_before_cursor) % Console::Columns) + 1;
      const EntryModel::Result want = model.feed(key, cursor_column);
      const EntryEditor::Outcome outcome = editor.feed(key);
      const std::string where =
          " after key " + shown(key.text()) + " (byte " + std::to_string(i) + ")";
      const bool kind_ok =
          want == EntryModel::refused ? outcome.kind == EntryEditor::Outcome::refused
          : want == EntryModel::enter ? outcome.kind == EntryEditor::Outcome::accepted ||
                                            outcome.kind == EntryEditor::Outcome::redo
          : want == EntryModel::break_end ? outcome.kind == EntryEditor::Outcome::break_end
                                          : outcome.kind == EntryEditor::Outcome::go_on;
      if (!kind_ok) return "entry: the key's outcome is not the rules'" + where;
      if (want != EntryModel::enter &&
          (editor.text() != model.text || editor.cursor() != model.cursor ||
           editor.insert_mode() != model.insert))
        return "entry: " + shown(editor.text()) + " cursor " + std::to_string(editor.cursor()) +
               (editor.insert_mode() ? " inserting" : "") + ", the rules give " +
               shown(model.text) + " cursor " + std::to_string(model.cursor) +
               (model.insert ? " inserting" : "") + where;

      if (editor.text().size() > EntryEditor::MaxLength)
        return "entry: " + std::to_string(editor.text().size()) + " characters" + where;
      if (editor.cursor() > editor.text().size())
        return "entry: the cursor is past the entry's end" + where;
      if (console.cursor_row() < 1 || console.cursor_row() > Console::Rows ||
          console.cursor_column() < 1 || console.cursor_column() > Console::Columns)
        return "entry: the screen cursor is off the screen" + where;
      if (console.insert_cursor() != editor.insert_mode())
        return "entry: the cursor shape is not the mode's" + where;

      switch (outcome.kind) {
        case EntryEditor::Outcome::break_end:
          if (!key.is('\x03')) return "entry: a break end" + where;
          return {};
        case EntryEditor::Outcome::accepted:
          if (!key.is('\r')) return "entry: accepted" + where;
          if (std::optional(outcome.value) != parse_entry_value(text_before))
            return "entry: the value " + shown(outcome.value) + " of " + shown(text_before);
          editor.start(prompt, stay_on_line);
          begin();
          model = {};
          continue;
        case EntryEditor::Outcome::redo:
          if (!key.is('\r') || parse_entry_value(text_before)) return "entry: redo" + where;
          if (!editor.text().empty()) return "entry: the entry after redo is not empty";
          begin();
          model = {};
          continue;
        case EntryEditor::Outcome::refused:
          if (editor.text() != text_before || editor.cursor() != cursor_before ||
              editor.insert_mode() != insert_before)
            return "entry: a refused key changed the entry" + where;
          [[fallthrough]];
        case EntryEditor::Outcome::go_on:
          if (!console.cursor_visible()) return "entry: the cursor is hidden while waiting" + where;
          break;
      }

      if (!start.checkable) continue;
      // On the screen: the entry's characters (a bell fills no cell), blanks
      // where it was longer before, and the cursor at its place.
      std::string cells;
      std::size_t cursor_cell = 0;
      for (std::size_t k = 0; k < editor.text().size(); ++k) {
        if (k == editor.cursor()) cursor_cell = cells.size();
        if (editor.text()[k] != '\a') cells.push_back(editor.text()[k]);
      }
      if (editor.cursor() == editor.text().size()) cursor_cell = cells.size();
      longest = std::max(longest, cells.size());
      for (std::size_t k = 0; k < longest; ++k) {
        const auto [row, column] = spot(k);
        const char want = k < cells.size() ? cells[k] : ' ';
        if (console.cell(row, column).ch != static_cast<std::uint8_t>(want))
          return "entry: the screen shows " +
                 shown(std::string(1, static_cast<char>(console.cell(row, column).ch))) +
                 " at row " + std::to_string(row) + " column " + std::to_string(column) +
                 " where the entry " + shown(editor.text()) + " has " +
                 shown(std::string(1, want)) + where;
      }
      const auto [row, column] = spot(cursor_cell);
      if (console.cursor_row() != row || console.cursor_column() != column)
        return "entry: the screen cursor is at row " + std::to_string(console.cursor_row()) +
               " column " + std::to_string(console.cursor_column()) + " instead of " +
               std::to_string(row) + "," + std::to_string(column) + where;
    }
  } catch (const Failure& f) {
    return "entry: failure " + std::to_string(f.code()) + " in line " + std::to_string(f.place());
  }
  return {};
}

inline std::string check_entry(std::span<const std::uint8_t> data) {
  if (std::string p = check_entry_value(as_text(data)); !p.empty()) return p;
  return check_entry_editor(data);
}

}  // namespace kestra::fuzz
