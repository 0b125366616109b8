// info --json: one compact JSON object a file, with the same keys for every kind,
// so that a script can read any of them; a name that is not UTF-8 is
// given with U+FFFD for each byte that is not.
#include <cstdio>
#include <string>
#include <string_view>

#include "from_wordstar/document_info.h"
#include "from_wordstar/info_counts.h"
#include "from_wordstar/utf8_scan.h"

namespace kestra {
namespace {

// Builds one JSON object as text, field by field, from a DocumentInfo and the file's name. Strings
// are escaped by json_string, while numbers, flags, nulls and finished inner objects are added as
// they are. Everything goes through JsonObject, whose calls chain and whose output keeps the order
// of the calls. Inner objects (counts, font pages, signs) are built and closed first, then set as
// the value of one key in the outer one.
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
        // Only one byte is passed over, so scanning resumes at the very next one and a good
        // character after a bad byte is kept.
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

// The opening brace is written with the first field, so an object without fields has no text until
// close() gives "{}" for it.
class JsonObject {
 public:
  // The key is escaped here but the value is not: it must already be valid JSON, such as a number,
  // null or a closed object.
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

// Keys keep the order of `found`: ("pa", 3) then ("op", 1) gives {"pa":3,"op":1}.
template <typename Found>
std::string json_counts(const Found& found) {
  JsonObject o;
  for (const auto& [name, n] : found) o.number(name, n);
  return o.close();
}

}  // namespace

std::string info_json(const DocumentInfo& info, std::string_view name) {
  const Detection& d = info.detection;
  const DecodeStats& e = info.evidence;
  const Signs& s = d.signs;
  JsonObject o;
  o.string("file", name).string("kind", kind_id(d.kind)).string("description", kind_line(d));
  if (d.header) {
    char version[4];
    // Hexadecimal of at least two digits, so 5 reads "05".
    std::snprintf(version, sizeof version, "%02X", d.header->version);
    o.field("release", d.header->release.empty() ? "null" : json_string(d.header->release))
        .string("version", version)
        .string("printer_driver", d.header->printer_driver)
        .number("style_library", d.header->style_library);
  } else {
    // The same four keys as in the branch above, in the same order; a key added to one belongs in
    // both. They go through field(), as string() would quote the null.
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
      .field("dot_commands", json_counts(found_dot_commands(e)))
      .field("control_codes",
             json_counts(found_codes(e)))
      .field("sequences",
             json_counts(found_sequences(e)))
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
  // Some keys here, such as soft_returns, also stand in the outer object, where they come from the
  // decoder's evidence; the nesting keeps the two apart.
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

}  // namespace kestra
