#include "from_wordstar/document_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "from_wordstar/dot_filter.h"
#include "from_wordstar/utf8_scan.h"

namespace kestra {
namespace {

// Print controls as WordStar's own menus name them.
constexpr std::array<std::string_view, 32> CodeMeanings = {
    "",                      // ^@
    "alternate pitch",       // ^A
    "bold",                  // ^B
    "pause",                 // ^C
    "double strike",         // ^D
    "custom print control",  // ^E
    "phantom space",         // ^F
    "phantom rubout",        // ^G
    "overprint",             // ^H
    "tab",                   // ^I
    "",                      // ^J
    "index mark",            // ^K
    "form feed",             // ^L
    "",                      // ^M
    "normal pitch",          // ^N
    "binding space",         // ^O
    "overprint line",        // ^P
    "custom print control",  // ^Q
    "custom print control",  // ^R
    "underline",             // ^S
    "superscript",           // ^T
    "",                      // ^U
    "subscript",             // ^V
    "custom print control",  // ^W
    "strikeout",             // ^X
    "italics or ribbon colour",  // ^Y
    "",                      // ^Z
    "escape",                // ^[
    "",                      // ^\ (backslash)
    "",                      // ^]
    "inactive soft hyphen",  // ^^
    "soft hyphen",           // ^_
};

class IgnoreAll final : public DecodedSink {
 public:
  void text(std::string_view) override {}
  void wide(std::string_view, std::size_t) override {}
  void code(std::uint8_t) override {}
  void soft_space() override {}
  void note_begin(NoteKind, unsigned) override {}
  void note_end() override {}
};

std::string number(std::uint64_t n) { return std::to_string(n); }

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return number(n) + " " + std::string(n == 1 ? one : many);
}

std::string dot_name(std::size_t index) {
  return {static_cast<char>('a' + index / 26), static_cast<char>('a' + index % 26)};
}

bool is_print_command(std::size_t index) {
  const std::string name = dot_name(index);
  return std::find(DotCommandTable.begin(), DotCommandTable.end(), name) != DotCommandTable.end();
}

// (name, count) of what was met, the most frequent first, then by name.
template <std::size_t N, typename Name>
std::vector<std::pair<std::string, std::uint64_t>> met(const std::array<std::uint64_t, N>& counts,
                                                       Name name) {
  std::vector<std::pair<std::string, std::uint64_t>> found;
  for (std::size_t i = 0; i < N; ++i)
    if (counts[i] > 0) found.emplace_back(name(i), counts[i]);
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return found;
}

std::uint64_t print_dot_commands(const DecodeStats& e) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < e.dot_commands.size(); ++i)
    if (is_print_command(i)) n += e.dot_commands[i];
  return n;
}

bool has_characters(const Signs& s) {
  return s.utf8_characters + s.utf8_invalid > 0;
}

// A name as a terminal may be shown it.
std::string shown(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

// A word for a POSIX shell: as it is when nothing in it is special.
std::string shell_word(std::string_view word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./+-=:,@%").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

// The output's name: the input's with its last extension replaced by .txt.
std::string text_name(std::string_view name) {
  if (name == "-") return "-";
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  const std::string stem(dot != std::string_view::npos && dot > base ? name.substr(0, dot) : name);
  std::string out = stem + ".txt";
  if (out == name) out = stem + ".utf8.txt";
  return out;
}

// JSON ------------------------------------------------------------------------

std::string json_string(std::string_view s) {
  std::string out = "\"";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    const std::uint8_t b = bytes[i];
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else {
      bool incomplete = false;
      const std::size_t n = utf8_character_length({bytes + i, s.size() - i}, incomplete);
      if (n == 0) {
        out += "\\ufffd";  // a name that is not UTF-8 cannot be said exactly in JSON
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
    }
  }
  return out + "\"";
}

class JsonObject {
 public:
  JsonObject& field(std::string_view key, std::string_view raw_value) {
    text_ += first_ ? "{" : ",";
    first_ = false;
    text_ += json_string(key) + ":" + std::string(raw_value);
    return *this;
  }
  JsonObject& number(std::string_view key, std::uint64_t n) { return field(key, std::to_string(n)); }
  JsonObject& string(std::string_view key, std::string_view s) { return field(key, json_string(s)); }
  JsonObject& flag(std::string_view key, bool b) { return field(key, b ? "true" : "false"); }
  std::string close() { return first_ ? "{}" : text_ + "}"; }

 private:
  std::string text_;
  bool first_ = true;
};

template <typename Found>
std::string json_counts(const Found& found) {
  JsonObject o;
  for (const auto& [name, n] : found) o.number(name, n);
  return o.close();
}

}  // namespace

std::string code_name(std::uint8_t code) {
  return {'^', static_cast<char>((code & 0x1F) + 64)};
}

std::string_view code_meaning(std::uint8_t code) { return CodeMeanings[code & 0x1F]; }

DocumentInfo survey(ByteSource& source) {
  DocumentInfo info;
  info.detection = detect(source);
  DecodeOptions reading;
  switch (info.detection.kind) {
    case DocumentKind::ws5:
    case DocumentKind::ws4:
    case DocumentKind::utf8_text:
      reading.reading = info.detection.kind;
      break;
    default:
      reading.reading = DocumentKind::cp437_text;
      break;
  }
  IgnoreAll sink;
  Decoder decoder(reading, sink);
  decoder.run(source);
  info.evidence = decoder.stats();
  for (std::span<const std::uint8_t> rest = source.available(); !rest.empty();
       rest = source.available()) {
    info.after_text += rest.size();
    source.consume(rest.size());
  }
  info.size = source.position();
  return info;
}

std::string kind_line(const Detection& d) {
  switch (d.kind) {
    case DocumentKind::ws5: {
      const DocumentHeader& h = *d.header;
      char version[8];
      std::snprintf(version, sizeof version, "%02Xh", h.version);
      std::string line = h.release.empty()
                             ? "WordStar 5+ document (version byte " + std::string(version) + ")"
                             : "WordStar " + h.release + " document";
      if (!h.printer_driver.empty()) line += ", printer driver " + h.printer_driver;
      return line;
    }
    case DocumentKind::cp437_text:
      if (!has_characters(d.signs)) return "plain text (ASCII)";
      return std::string(kind_description(d.kind));
    default:
      return std::string(kind_description(d.kind));
  }
}

Advice advice(const DocumentInfo& info, std::string_view name) {
  const DecodeStats& e = info.evidence;
  const std::string files = " " + shell_word(name) + " " + shell_word(text_name(name));
  Advice a;
  switch (info.detection.kind) {
    case DocumentKind::ws5:
    case DocumentKind::ws4: {
      a.command = "kestra from-wordstar --utf8";
      if (e.soft_returns > 0) a.command += " --strip-soft-returns";
      if (print_dot_commands(e) > 0) a.command += " --strip-dot-commands";
      if (e.font_pages[1] > 0 && e.font_pages[0] == 0) a.command += " --codepage 850";
      a.command += files;
      std::vector<std::string> notes;
      if (e.comments > 0) notes.push_back("--comments keeps its " + plural(e.comments, "comment", "comments"));
      if (e.malformed > 0)
        notes.push_back(plural(e.malformed, "malformed sequence is", "malformed sequences are") +
                        " read as text");
      for (std::size_t i = 0; i < notes.size(); ++i) a.note += (i > 0 ? "; " : "") + notes[i];
      break;
    }
    case DocumentKind::cp437_text:
      a.command = "kestra from-wordstar --utf8" + files;
      a.note = has_characters(info.detection.signs)
                   ? "read as text: its characters beyond ASCII become UTF-8"
                   : "read as text: only its line ends change";
      break;
    case DocumentKind::utf8_text:
      a.note = "already UTF-8 text: nothing to convert";
      break;
    case DocumentKind::binary:
      a.note = "neither a document nor text; --utf8 --force reads it as code page 437 text";
      break;
  }
  return a;
}

std::string info_text(const DocumentInfo& info, std::string_view name) {
  const Detection& d = info.detection;
  const DecodeStats& e = info.evidence;
  std::string t = shown(name) + ": " + kind_line(d) + ", " + plural(info.size, "byte", "bytes") + "\n";
  const auto line = [&t](std::string_view label, const std::string& value) {
    t += "  " + std::string(label) + ": " + value + "\n";
  };
  const auto listed = [](const auto& found, auto describe) {
    if (found.empty()) return std::string("none");
    std::string s;
    for (const auto& [what, n] : found) s += (s.empty() ? "" : ", ") + describe(what) + " " + number(n);
    return s;
  };

  std::string text = plural(e.text_end, "byte", "bytes");
  if (e.end_marker) text += ", ended by 1Ah; " + plural(info.after_text, "byte", "bytes") + " after it";
  line("text", text);

  if (d.kind == DocumentKind::binary) {
    line("signs", plural(d.signs.nuls, "NUL byte", "NUL bytes") + ", " +
                      plural(d.signs.controls, "control byte", "control bytes") + " in the first " +
                      plural(d.signs.examined, "byte", "bytes"));
  } else if (!is_document(d.kind)) {
    line("line ends", number(e.hard_returns));
    std::uint64_t controls = 0;
    for (std::uint64_t n : e.codes) controls += n;
    std::string bytes = plural(controls, "control byte", "control bytes") + " left out";
    if (d.kind == DocumentKind::utf8_text)
      bytes += ", " + plural(e.invalid_utf8, "byte", "bytes") + " not UTF-8";
    line("bytes", bytes);
    line("WordStar signs", plural(d.signs.soft_returns, "soft return", "soft returns") + ", " +
                               plural(d.signs.word_ends, "bit-7 word end", "bit-7 word ends") +
                               " in the first " + plural(d.signs.examined, "byte", "bytes"));
  } else {
    if (d.header) {
      std::string header = "release " + (d.header->release.empty() ? "unknown" : d.header->release);
      if (!d.header->printer_driver.empty()) header += ", printer driver " + d.header->printer_driver;
      const std::uint32_t style = d.header->style_library;
      header += style == 0 || style >= info.size ? ", no style library"
                                                 : ", style library at offset " + number(style);
      line("header", header);
    }
    line("line ends", number(e.hard_returns) + " hard, " + number(e.soft_returns) + " soft");
    line("bits and spaces", plural(e.word_ends, "bit-7 word end", "bit-7 word ends") + ", " +
                                plural(e.soft_spaces, "soft space", "soft spaces"));
    line("dot commands",
         listed(met(e.dot_commands, dot_name), [](const std::string& n) { return "." + n; }));
    std::array<std::uint64_t, 32> codes = e.codes;
    line("control codes", listed(met(codes, [](std::size_t c) { return code_name(static_cast<std::uint8_t>(c)); }),
                                 [](const std::string& n) {
                                   const std::string_view m = code_meaning(static_cast<std::uint8_t>(n[1] - 64));
                                   return m.empty() ? n : n + " " + std::string(m);
                                 }));
    line("extended characters", number(e.extended));
    if (d.kind == DocumentKind::ws5 || e.malformed > 0) {
      std::array<std::uint64_t, 256> sequences = e.sequences;
      line("sequences", listed(met(sequences, [](std::size_t type) {
                                 std::string n = sequence_name(static_cast<std::uint8_t>(type));
                                 std::replace(n.begin(), n.end(), '_', ' ');
                                 return n;
                               }),
                               [](const std::string& n) { return n; }));
      line("notes", plural(e.footnotes, "footnote", "footnotes") + ", " +
                        plural(e.endnotes, "endnote", "endnotes") + ", " +
                        plural(e.annotations, "annotation", "annotations") + "; " +
                        plural(e.comments, "comment", "comments") + "; " +
                        plural(e.paragraph_numbers, "paragraph number", "paragraph numbers"));
      line("malformed sequences", number(e.malformed));
    }
  }
  const Advice a = advice(info, shown(name));
  if (!a.command.empty()) line("convert", a.command);
  if (!a.note.empty()) line("note", a.note);
  return t;
}

std::string info_json(const DocumentInfo& info, std::string_view name) {
  const Detection& d = info.detection;
  const DecodeStats& e = info.evidence;
  const Signs& s = d.signs;
  JsonObject o;
  o.string("file", name).string("kind", kind_id(d.kind)).string("description", kind_line(d));
  if (d.header) {
    char version[4];
    std::snprintf(version, sizeof version, "%02X", d.header->version);
    o.field("release", d.header->release.empty() ? "null" : json_string(d.header->release))
        .string("version", version)
        .string("printer_driver", d.header->printer_driver)
        .number("style_library", d.header->style_library);
  } else {
    o.field("release", "null").field("version", "null").field("printer_driver", "null")
        .field("style_library", "null");
  }
  o.number("size", info.size)
      .number("text_bytes", e.text_end)
      .flag("end_marker", e.end_marker)
      .number("after_text", info.after_text)
      .number("hard_returns", e.hard_returns)
      .number("soft_returns", e.soft_returns)
      .number("word_ends", e.word_ends)
      .number("soft_spaces", e.soft_spaces)
      .number("extended_characters", e.extended)
      .number("invalid_utf8", e.invalid_utf8)
      .field("dot_commands", json_counts(met(e.dot_commands, dot_name)))
      .field("control_codes",
             json_counts(met(e.codes, [](std::size_t c) { return code_name(static_cast<std::uint8_t>(c)); })))
      .field("sequences",
             json_counts(met(e.sequences, [](std::size_t t) { return sequence_name(static_cast<std::uint8_t>(t)); })))
      .number("footnotes", e.footnotes)
      .number("endnotes", e.endnotes)
      .number("annotations", e.annotations)
      .number("comments", e.comments)
      .number("paragraph_numbers", e.paragraph_numbers)
      .number("malformed_sequences", e.malformed);
  JsonObject fonts;
  fonts.number("cp437", e.font_pages[0]).number("cp850", e.font_pages[1])
      .number("math", e.font_pages[2]).number("symbols", e.font_pages[3]);
  o.field("font_code_pages", fonts.close());
  JsonObject signs;
  signs.number("examined", s.examined)
      .number("soft_returns", s.soft_returns)
      .number("word_ends", s.word_ends)
      .number("flagged_runs", s.flagged_runs)
      .number("soft_spaces", s.soft_spaces)
      .number("other_high", s.other_high)
      .number("print_dot_lines", s.print_dot_lines)
      .number("print_codes", s.print_codes)
      .number("extended", s.extended)
      .number("utf8_characters", s.utf8_characters)
      .number("utf8_invalid", s.utf8_invalid)
      .number("nuls", s.nuls)
      .number("controls", s.controls)
      .number("high_bytes", s.high_bytes);
  o.field("signs", signs.close());
  const Advice a = advice(info, name);
  o.field("command", a.command.empty() ? "null" : json_string(a.command))
      .field("note", a.note.empty() ? "null" : json_string(a.note));
  return o.close();
}

std::optional<std::string> reading_note(DocumentKind reading, const Detection& d) {
  switch (reading) {
    case DocumentKind::cp437_text:
    case DocumentKind::utf8_text:
    case DocumentKind::binary: {
      // The kind read, named as detection saw it when they agree.
      const std::string what = reading == d.kind ? kind_line(d)
                                                 : std::string(kind_description(reading));
      return what + ": converted as text";
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::string> classic_form_warning(const Detection& d) {
  switch (d.kind) {
    case DocumentKind::ws5: {
      const std::string what = d.header && !d.header->release.empty()
                                   ? "WordStar " + d.header->release + " document"
                                   : "WordStar 5+ document";
      return what + ": its header, notes and comments are converted as text; --utf8 reads it";
    }
    case DocumentKind::ws4:
      if (d.signs.extended == 0) return std::nullopt;
      return std::string(kind_description(d.kind)) +
             " with extended characters: they are lost; --utf8 reads them";
    case DocumentKind::cp437_text:
      if (!has_characters(d.signs)) return std::nullopt;
      return std::string(kind_description(d.kind)) +
             ": its characters beyond ASCII lose bit 7; --utf8 reads them";
    case DocumentKind::utf8_text:
      return std::string(kind_description(d.kind)) +
             ": its characters beyond ASCII are lost; --utf8 reads them";
    case DocumentKind::binary:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kestra
