#pragma once
// What must hold for --modern and --markdown whatever the file: checked
// by the utf8_reader fuzz target after the reader's own checks, on the
// same case (reader_checks.h gives its layout; the classic options but
// identify_codes do not apply), and by tests/test_reader_fuzz_inputs.cpp
// on every kept input. "" when all holds, else what did not.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "from_wordstar/detect.h"
#include "fuzz/markdown_checks.h"
#include "fuzz/reader_checks.h"

namespace kestra::fuzz {

// Each line of the text, its line end left off; the text ends with one.
template <typename Each>
std::string each_line(std::string_view text, Each each) {
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) return "the text does not end with a line end";
    const bool last = end + 1 == text.size();
    if (std::string p = each(text.substr(from, end - from), last ? std::string_view() : text.substr(end + 1));
        !p.empty())
      return p;
    from = end + 1;
  }
  return {};
}

// Valid UTF-8 with LF line ends and no control byte but them (no CR, tab
// or form feed); no line ends in a space, and no empty line ends the text.
inline std::string check_today_text(std::string_view text) {
  if (std::string p = check_text(text, LineEnds::lf); !p.empty()) return p;
  if (text.find_first_of("\t\x0C") != std::string_view::npos) return "a tab or a form feed";
  if (text.ends_with("\n\n")) return "an empty line ends the text";
  return each_line(text, [](std::string_view line, std::string_view) -> std::string {
    return line.ends_with(' ') ? "a line ends with a space: " + std::string(line) : "";
  });
}

// Besides: every line's marks nest and close on it, and a line that ends
// in a hard line break (an odd number of backslashes) has a line of the
// same paragraph after it, where the backslash is no literal one.
inline std::string check_today_markdown(std::string_view markdown) {
  if (std::string p = check_today_text(markdown); !p.empty()) return p;
  return each_line(markdown, [](std::string_view line, std::string_view rest) -> std::string {
    if (std::string p = line_problem(line); !p.empty()) return p + ": " + std::string(line);
    std::size_t slashes = 0;
    while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 1 && (rest.empty() || rest[0] == '\n'))
      return "a line break with no line after it: " + std::string(line);
    return "";
  });
}

// What two readings of one file met, field by field: "" when the same.
inline std::string stats_difference(const DecodeStats& a, const DecodeStats& b) {
  if (a.text_end != b.text_end || a.end_marker != b.end_marker) return "the text's end";
  if (a.soft_returns != b.soft_returns) return "soft returns";
  if (a.hard_returns != b.hard_returns) return "hard returns";
  if (a.word_ends != b.word_ends) return "word ends";
  if (a.soft_spaces != b.soft_spaces) return "soft spaces";
  if (a.extended != b.extended || a.invalid_utf8 != b.invalid_utf8) return "characters";
  if (a.codes != b.codes) return "codes";
  if (a.dot_commands != b.dot_commands) return "dot commands";
  if (a.sequences != b.sequences || a.malformed != b.malformed) return "sequences";
  if (a.footnotes != b.footnotes || a.endnotes != b.endnotes || a.annotations != b.annotations ||
      a.comments != b.comments || a.paragraph_numbers != b.paragraph_numbers || a.font_pages != b.font_pages)
    return "notes";
  return {};
}

inline std::string check_today_forms(std::span<const std::uint8_t> data) {
  if (std::string p = check_utf8_reader(data); !p.empty()) return p;
  const ReaderSettings s = reader_settings_of(data);
  const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.file.data()),
                                                   s.file.size());
  const DocumentKind kind = reading_kind(
      s, detect(bytes.first(std::min(bytes.size(), DetectionPrefix)), bytes.size() <= DetectionPrefix).kind);
  // The reading these forms ask for (runs that hold soft spaces and line
  // ends) meets what the classic rules' reading meets.
  const ReaderRun classic =
      run_reader(s.file, kind, s.options, ByteSource::DefaultBlockSize, NoteStore::DefaultMemoryLimit, false);
  for (const TextForm form : {TextForm::modern, TextForm::markdown}) {
    Utf8ReadOptions options = s.options;
    options.form = form;
    options.line_ends = LineEnds::lf;
    const std::string what = std::string(form == TextForm::modern ? "--modern" : "--markdown") +
                             " reading as " + std::string(kind_id(kind)) + ": ";
    const ReaderRun whole =
        run_reader(s.file, kind, options, ByteSource::DefaultBlockSize, NoteStore::DefaultMemoryLimit, false);
    if (!whole.failure.empty()) return what + whole.failure;
    if (std::string d = stats_difference(whole.stats, classic.stats); !d.empty())
      return what + "the reading met other " + d + " than the classic rules' reading";
    const std::string p =
        form == TextForm::modern ? check_today_text(whole.text) : check_today_markdown(whole.text);
    if (!p.empty()) return what + p;
    const ReaderRun small = run_reader(s.file, kind, options, s.block, s.note_memory, true);
    if (!small.failure.empty()) return what + "in small blocks: " + small.failure;
    if (std::string d = stats_difference(small.stats, classic.stats); !d.empty())
      return what + "in small blocks the reading met other " + d;
    if (small.text != whole.text)
      return what + "the text differs in blocks of " + std::to_string(s.block) +
             " with the notes spilled past " + std::to_string(s.note_memory) + " bytes";
  }
  return {};
}

}  // namespace kestra::fuzz
