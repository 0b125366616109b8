/*
 * Parses a test script into events and uses them in two ways: play_markdown() sends them to a
 * MarkdownWriter, and expected_reading() works out from them, without the writer, what a reader
 * should see. Both keep one set of toggles for the body and a fresh one for each note.
 */
#include "support/markdown_script.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "from_wordstar/markdown_text.h"

namespace kestra::test {

namespace {

using Toggle = markdown::Toggle;

// text is set for a run only and points into the script, which must outlive the events. toggle
// matters for code, n for reference and begin_note.
struct Event {
  enum Kind { run, code, line_end, reference, begin_note, end_note } kind;
  std::string_view text;
  Toggle toggle = Toggle::bold;
  unsigned n = 0;
};

// The place of the letter in Codes is the value of the Toggle, so the string must keep the order
// of that enum. With any other letter the caret stays text.
bool toggle_code(char c, Toggle& t) {
  constexpr std::string_view Codes = "BDYSXTV";
  const std::size_t at = Codes.find(c);
  if (at == std::string_view::npos) return false;
  t = static_cast<Toggle>(at);
  return true;
}

// `{digits}` or `{digits:` at `at`; sets the number and the length.
bool note_mark(std::string_view s, std::size_t at, unsigned& n, std::size_t& length, bool& opens) {
  std::size_t i = at + 1;
  n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') n = n * 10 + static_cast<unsigned>(s[i++] - '0');
  // A brace without digits, or with neither } nor : after them, stays text. For {12: at 0, i stops
  // at 3 and the length is 4.
  if (i == at + 1 || i == s.size() || (s[i] != '}' && s[i] != ':')) return false;
  opens = s[i] == ':';
  length = i + 1 - at;
  return true;
}

std::vector<Event> parse(std::string_view script) {
  std::vector<Event> events;
  bool in_note = false;
  // Where the text not yet given out begins. Each mark first sends that text off as a run, then
  // moves this past itself: a^Bb gives a run, a code and a run.
  std::size_t text_from = 0;
  const auto end_text = [&](std::size_t at) {
    if (at > text_from) events.push_back({Event::run, script.substr(text_from, at - text_from)});
  };
  std::size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    Toggle t{};
    unsigned n = 0;
    std::size_t length = 0;
    bool opens = false;
    if (c == '^' && i + 1 < script.size() && toggle_code(script[i + 1], t)) {
      end_text(i);
      events.push_back({Event::code, {}, t});
      length = 2;
    } else if (c == '\n') {
      end_text(i);
      events.push_back({Event::line_end, {}});
      // Notes do not nest: inside one an opening brace is text, and the first closing brace ends
      // it.
      length = 1;
    } else if (c == '{' && !in_note && note_mark(script, i, n, length, opens)) {
      end_text(i);
      events.push_back({opens ? Event::begin_note : Event::reference, {}, Toggle::bold, n});
      in_note = opens;
    } else if (c == '}' && in_note) {
      end_text(i);
      events.push_back({Event::end_note, {}});
      in_note = false;
      length = 1;
    } else {
      ++i;
      continue;
    }
    i += length;
    text_from = i;
  }
  end_text(script.size());
  return events;
}

// The toggles of the body and of the note, each flipped by its codes.
struct ToggleState {
  std::array<bool, 7> on{};
  bool flip(Toggle t) { return on[static_cast<std::size_t>(t)] = !on[static_cast<std::size_t>(t)]; }
  bool operator[](Toggle t) const { return on[static_cast<std::size_t>(t)]; }
};

bool is_space(char32_t c) { return markdown::class_of(c) == markdown::CharClass::space; }

}  // namespace

void play_markdown(std::string_view script, MarkdownWriter& writer, Pieces pieces) {
  ToggleState body;
  ToggleState note;
  ToggleState* state = &body;
  for (const Event& e : parse(script)) {
    switch (e.kind) {
      case Event::run:
        if (pieces == Pieces::runs) {
          writer.text(e.text);
        } else {
          // One code point a call makes the writer decide with the least text in hand, without
          // splitting a character's bytes.
          for (std::size_t i = 0; i < e.text.size();) {
            std::size_t length = 0;
            markdown::first_code_point(e.text.substr(i), length);
            writer.text(e.text.substr(i, length));
            i += length;
          }
        }
        break;
      case Event::code: writer.style(e.toggle, state->flip(e.toggle)); break;
      case Event::line_end: writer.line_end(); break;
      case Event::reference: writer.footnote_ref(e.n); break;
      case Event::begin_note:
        writer.begin_footnote(e.n);
        // A note starts with no mark on, and the body's toggles wait unchanged: in ^Ba{1:x}b^B the
        // x is plain and the b bold.
        note = {};
        state = &note;
        break;
      case Event::end_note:
        writer.end_footnote();
        state = &body;
        break;
    }
  }
  writer.finish();
}

std::string markdown_of(std::string_view script, Pieces pieces) {
  StringMarkdownSink sink;
  MarkdownWriter writer(sink);
  play_markdown(script, writer, pieces);
  return sink.text;
}

Reading expected_reading(std::string_view script) {
  Reading reading;
  ToggleState body;
  ToggleState note;
  ToggleState* state = &body;
  std::vector<Marked>* into = &reading.body;
  bool line_has_text = false;
  bool in_paragraph = false;
  // Counts a paragraph at its first line with text: the lines a, b, an empty one and c give 2.
  const auto end_line = [&] {
    if (line_has_text && !in_paragraph) ++reading.paragraphs;
    in_paragraph = line_has_text;
    line_has_text = false;
  };
  for (const Event& e : parse(script)) {
    const bool in_body = state == &body;
    switch (e.kind) {
      case Event::run:
        for (std::size_t i = 0; i < e.text.size();) {
          std::size_t length = 0;
          const char32_t c = markdown::first_code_point(e.text.substr(i), length);
          i += length;
          // Only blanks and tabs leave a line empty. Any other character that is_space() accepts
          // makes it a line with text, though it is not recorded.
          if (c != ' ' && c != '\t' && in_body) line_has_text = true;
          if (is_space(c)) continue;
          const ToggleState& s = *state;
          // Bold and double strike share one flag, as both read back as strong. Italics and
          // underline both read back as emphasis and are added up, so the two together give 2.
          into->push_back({c, 0, s[Toggle::bold] || s[Toggle::double_strike],
                           int{s[Toggle::italics]} + int{s[Toggle::underline]}, s[Toggle::strikeout],
                           s[Toggle::superscript], s[Toggle::subscript]});
        }
        break;
      case Event::code: state->flip(e.toggle); break;
      case Event::line_end:
        if (in_body) end_line();
        break;
      case Event::reference:
        // A reference alone on a line makes a paragraph. It is recorded as character 0 with no
        // marks, whatever toggles are on.
        if (in_body) line_has_text = true;
        into->push_back({0, e.n});
        break;
      case Event::begin_note:
        note = {};
        state = &note;
        into = &reading.notes;
        break;
      case Event::end_note:
        state = &body;
        into = &reading.body;
        break;
    }
  }
  // The last line may lack a line end; after a final one this sees an empty line and adds nothing.
  end_line();
  return reading;
}

std::string describe(const Marked& m) {
  std::string s;
  if (m.c == 0) {
    s = "[^" + std::to_string(m.note) + "]";
  } else if (m.c < 0x80) {
    s = static_cast<char>(m.c);
  } else {
    // The number is decimal: 0xE9 shows as U+233.
    s = "U+" + std::to_string(static_cast<unsigned>(m.c));
  }
  if (m.strong) s += " strong";
  if (m.emphasis) s += " emphasis" + std::to_string(m.emphasis);
  if (m.strike) s += " strike";
  if (m.superscript) s += " sup";
  if (m.subscript) s += " sub";
  return s;
}

}  // namespace kestra::test
