#pragma once
// What must hold for the Markdown writer whatever the reader calls it
// with: the property the `markdown` fuzz target checks, and that
// tests/test_markdown_writer.cpp checks again on every kept input.
//
// The case is a list of calls, one byte each (the low four bits):
//   0-6  a toggle flips (bold, double strike, italics, underline,
//        strikeout, superscript, subscript)
//   7    line_end          8  blank_line
//   9    footnote_ref      10 begin_footnote   (n: the next byte % 8 + 1)
//   11   end_footnote
//   12+  text: the next byte % 16 + 1 bytes, each one of TextPieces
//        (chosen by its value % 64), as one call
// The same calls are made a second time with each code point of the text
// a call of its own, and a third time into an output stream, as the
// program writes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "from_wordstar/markdown_writer.h"
#include "platform/streams.h"
#include "support/memory_files.h"

namespace kestra::fuzz {

// Text that Markdown would take for markup, and text that it would not.
inline constexpr std::array<std::string_view, 64> TextPieces{
    "a",  "b",  "x",  "1",  "9",   "word", " ",      " ",  "  ",   "\t", "\xC2\xA0",
    "\xE3\x80\x80", "\xC3\xA9", "\xC2\xA9", "\xE2\x80\x94", "\xCE\xB1", ".",  ",",
    "(",  ")",  "\"", "'",  "!",   "?",    "*",      "_",  "~",    "`",  "[",
    "]",  "<",  ">",  "&",  "&amp;", "&#38;", "&x;", "#",  "-",    "+",  "|",
    "=",  ":",  "\\", ";",  "/",   "@",    "^",      "{",  "}",    "$",  "%",
    "12.", "3)", "---", "***", "===", "```",  "~~~",   "    ", "<b>", "[^1]", "![",
    "&#", "&a"};
static_assert(!TextPieces.back().empty(), "all 64 pieces given");

// Line by line, what a writer must never write: a line that starts or
// ends with a space or tab (one would make code, the other a break), or
// marks that do not nest and close within their line. A run of stars
// either opens one mark (`*` or `**`) or closes the innermost open ones
// (`***` may close both); underscores, tildes and tags pair simply.
inline std::string line_problem(std::string_view line) {
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) return "a line starts with a space";
  if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) return "a line ends with a space";
  std::vector<std::string_view> open;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\') {
      ++i;  // an escaped character is text
      continue;
    }
    if (c == '*' || c == '_' || c == '~') {
      std::size_t j = i;
      while (j < line.size() && line[j] == c) ++j;
      const std::string_view run = line.substr(i, j - i);
      i = j - 1;
      if (c == '~' && run.size() != 2) return "a run of tildes that is not two";
      if (c == '_' && run.size() != 1) return "a run of underscores";
      if (c != '*') {
        if (!open.empty() && open.back() == run) {
          open.pop_back();
        } else {
          open.push_back(run);
        }
        continue;
      }
      std::size_t closed = 0;
      std::size_t k = open.size();
      while (closed < run.size() && k > 0 && open[k - 1].front() == '*') closed += open[--k].size();
      if (closed == run.size()) {
        open.resize(k);
      } else if (run.size() <= 2) {
        open.push_back(run);
      } else {
        return "a run of stars that opens more than one mark";
      }
    } else if (c == '<') {
      const std::size_t end = line.find('>', i);
      if (end == std::string_view::npos) return "a tag without its end";
      const std::string_view tag = line.substr(i + 1, end - i - 1);
      if (tag.starts_with('/')) {
        if (open.empty() || open.back() != tag.substr(1)) return "a closing tag that closes nothing open";
        open.pop_back();
      } else {
        open.push_back(tag);
      }
      i = end;
    }
  }
  if (!open.empty()) return "a mark left open at the line's end";
  return "";
}

inline void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  const int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  constexpr unsigned char Lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(Lead[n] | (c >> (6 * (n - 1))));
  for (int k = n - 2; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
}

inline bool our_reference(std::string_view s) {
  std::size_t i = 2;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return s.starts_with("&#") && i > 2 && i < s.size() && s[i] == ';';
}

// The text of an output line as a reader takes it, marks, escapes and a
// note's `[^n]:` gone, without spaces and tabs; a reference as `[^n]`.
inline std::string literal_text(std::string_view line, bool definition) {
  std::string text;
  std::size_t i = 0;
  if (definition) i = line.find("]:") + 2;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      text += line[++i];
    } else if (c == '&' && our_reference(line.substr(i))) {
      // Unescaped, `&#` digits `;` is only the writer's own reference for
      // a letter after a closing mark.
      const std::size_t end = line.find(';', i);
      char32_t value = 0;
      for (std::size_t k = i + 2; k < end; ++k) value = value * 10 + static_cast<char32_t>(line[k] - '0');
      append_utf8(value, text);
      i = end;
    } else if (c == '<') {
      i = line.find('>', i);
    } else if (c != '*' && c != '_' && c != '~' && c != ' ' && c != '\t') {
      text += c;
    }
  }
  return text;
}

// Where the writer writes: to a sink, or straight into an output stream's
// blocks (here of two records, which its window reaches past).
enum class Into { sink, stream };

// Runs the calls; `by_code_point` splits every text call.
inline std::string markdown_of_calls(std::span<const std::uint8_t> data, bool by_code_point,
                                     std::string* literal_body, std::string* literal_notes,
                                     std::size_t* notes, Into into = Into::sink) {
  StringMarkdownSink sink;
  std::string file;
  std::unique_ptr<OutputStream> stream;
  std::unique_ptr<MarkdownWriter> made;
  if (into == Into::stream) {
    stream = std::make_unique<OutputStream>(std::make_unique<test::MemoryOutput>(file),
                                            2 * RecordSize, OutputForm::text);
    made = std::make_unique<MarkdownWriter>(*stream);
  } else {
    made = std::make_unique<MarkdownWriter>(sink);
  }
  MarkdownWriter& writer = *made;
  std::array<bool, 7> body_on{};
  std::array<bool, 7> note_on{};
  bool in_note = false;
  const auto literal = [&](std::string_view piece) {
    std::string& into = in_note ? *literal_notes : *literal_body;
    for (char c : piece) {
      if (c != ' ' && c != '\t') into += c;
    }
  };
  for (std::size_t i = 0; i < data.size(); ++i) {
    const unsigned op = data[i] & 0x0F;
    const unsigned arg = i + 1 < data.size() ? data[i + 1] : 0;
    if (op <= 6) {
      std::array<bool, 7>& on = in_note ? note_on : body_on;
      on[op] = !on[op];
      writer.style(static_cast<MarkdownWriter::Toggle>(op), on[op]);
    } else if (op == 7) {
      writer.line_end();
    } else if (op == 8) {
      writer.blank_line();
    } else if (op == 9 || op == 10) {
      ++i;
      const unsigned n = arg % 8 + 1;
      if (op == 9) {
        writer.footnote_ref(n);
        (in_note ? *literal_notes : *literal_body) += "[^" + std::to_string(n) + "]";
      } else {
        writer.begin_footnote(n);
        in_note = true;
        note_on = {};
        ++*notes;
      }
    } else if (op == 11) {
      writer.end_footnote();
      in_note = false;
    } else {
      ++i;
      std::string text;
      for (std::size_t k = 0; k < arg % 16 + 1 && i + 1 < data.size(); ++k) {
        text += TextPieces[data[++i] % TextPieces.size()];
      }
      if (text.empty()) continue;
      literal(text);
      if (!by_code_point) {
        writer.text(text);
        continue;
      }
      for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        writer.text(std::string_view(text).substr(at, length));
        at += length;
      }
    }
  }
  writer.finish();
  if (stream == nullptr) return sink.text;
  stream->close();
  return file;
}

inline std::string check_markdown(std::span<const std::uint8_t> data) {
  std::string body, note_text;
  std::size_t notes = 0;
  const std::string markdown = markdown_of_calls(data, false, &body, &note_text, &notes);
  std::string unused_body, unused_notes;
  std::size_t unused_count = 0;
  if (markdown_of_calls(data, true, &unused_body, &unused_notes, &unused_count) != markdown) {
    return "the output changes when the text comes a character at a time";
  }
  if (markdown_of_calls(data, false, &unused_body, &unused_notes, &unused_count, Into::stream) !=
      markdown) {
    return "the output changes when written straight into a stream";
  }
  if (markdown.empty()) return body.empty() && notes == 0 ? "" : "nothing written";
  if (markdown.back() != '\n') return "the output does not end with a line end";
  if (markdown.ends_with("\n\n")) return "the output ends with an empty line";
  std::vector<std::string_view> lines;
  for (std::size_t from = 0; from < markdown.size();) {
    const std::size_t end = markdown.find('\n', from);
    lines.push_back(std::string_view(markdown).substr(from, end - from));
    from = end + 1;
  }
  if (lines.size() < notes) return "a note without its line";
  std::string got_body, got_notes;
  const std::size_t first_note = lines.size() - notes;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string problem = line_problem(lines[l]);
    if (!problem.empty()) return problem + ": " + std::string(lines[l]);
    if (l >= first_note && !lines[l].starts_with("[^")) return "a note's line without its label";
    (l < first_note ? got_body : got_notes) += literal_text(lines[l], l >= first_note);
  }
  if (got_body != body) return "the body's text changed: " + got_body + " for " + body;
  if (got_notes != note_text) return "the notes' text changed: " + got_notes + " for " + note_text;
  return "";
}

}  // namespace kestra::fuzz
