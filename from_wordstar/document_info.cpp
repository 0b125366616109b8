/*
 * Reads a source once from start to end and turns what was counted into the words a user sees.
 * survey() settles the kind first, then decodes the source in the matching reading into a sink
 * that drops the events, and keeps the decoder's statistics as evidence. info_text() lays the
 * result out line by line and takes its first line from kind_line() and its last ones from
 * advice(). reading_note() and classic_form_warning() need no survey: they work from a Detection
 * alone, so a conversion can ask them before it reads on.
 */
#include "from_wordstar/document_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "from_wordstar/dot_filter.h"
#include "from_wordstar/info_counts.h"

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

// Takes the decoder's events and drops them: a survey wants only the counts that the decoder keeps
// itself.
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

// Zero takes the plural: "0 bytes", "1 byte", "2 bytes".
std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
  return number(n) + " " + std::string(n == 1 ? one : many);
}

// The index is a slot of DecodeStats::dot_commands; its name is lower case, as the table's entries
// are, so a plain comparison is enough. Slot 390 is "pa", which is in the table.
bool is_print_command(std::size_t index) {
  const std::string name = dot_command_name(index);
  return std::find(DotCommandTable.begin(), DotCommandTable.end(), name) != DotCommandTable.end();
}

std::uint64_t print_dot_commands(const DecodeStats& e) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < e.dot_commands.size(); ++i)
    if (is_print_command(i)) n += e.dot_commands[i];
  return n;
}

// Either count means a byte from 80h, whether it forms good UTF-8 or not; with both at zero the
// text looked at is ASCII.
bool has_characters(const Signs& s) {
  return s.utf8_characters + s.utf8_invalid > 0;
}

// A name as a terminal may be shown it.
std::string shown(std::string_view name) {
  std::string s(name);
  // Without the cast a signed char would make bytes from 80h negative, thus below 20h, and a UTF-8
  // name would turn into question marks.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

// A word for a POSIX shell: as it is when nothing in it is special.
std::string shell_word(std::string_view word) {
  // The test for empty is needed because all_of holds for no characters; an empty word must come
  // out as '' or the shell would drop it.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./+-=:,@%").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and the quoting opened again: it's becomes 'it'\''s'.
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
  // A dot counts only after the first character of the last path component. "a.b/letter" has its
  // dot at 1, before base 4, and becomes "a.b/letter.txt"; ".profile" keeps its whole name and
  // becomes ".profile.txt".
  const std::string stem(dot != std::string_view::npos && dot > base ? name.substr(0, dot) : name);
  std::string out = stem + ".txt";
  // For "notes.txt" the plain rule gives the input's own name, and the command would write over
  // what it reads; the output is then "notes.utf8.txt".
  if (out == name) out = stem + ".utf8.txt";
  return out;
}

}  // namespace

// The first letter counts in steps of 26: 0 is "aa", and 390 = 15 * 26 + 0 is "pa". Indexes below
// 676 stay within the letters.
std::string dot_command_name(std::size_t index) {
  return {static_cast<char>('a' + index / 26), static_cast<char>('a' + index % 26)};
}

Counts found_dot_commands(const DecodeStats& e) { return found(e.dot_commands, dot_command_name); }

Counts found_codes(const DecodeStats& e) {
  return found(e.codes, [](std::size_t c) { return code_name(static_cast<std::uint8_t>(c)); });
}

Counts found_sequences(const DecodeStats& e) {
  return found(e.sequences, [](std::size_t t) { return sequence_name(static_cast<std::uint8_t>(t)); });
}

// 02h + 64 is 42h, so the name is "^B". info_text() takes 64 from the second character to get the
// code back; change both together.
std::string code_name(std::uint8_t code) {
  return {'^', static_cast<char>((code & 0x1F) + 64)};
}

// The mask keeps the index within the table's 32 entries for whatever byte is given.
std::string_view code_meaning(std::uint8_t code) { return CodeMeanings[code & 0x1F]; }

// detect() must come first: it takes nothing from the source, so the decoder still meets the
// file's first byte.
DocumentInfo survey(ByteSource& source) {
  DocumentInfo info;
  info.detection = detect(source);
  DecodeOptions reading;
  // Binary data shares the default with DOS text, so it too yields evidence; info.detection still
  // says binary.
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
  // Whatever the decoder left unread is counted and consumed here. The loop also has to precede
  // the size below, since the position equals the file's size only when nothing remains.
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
      // A Detection of kind ws5 must carry its header; it is read here without a check.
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
      // Without a byte from 80h the code page makes no difference, so none is named.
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
      // Paragraphs wrapped by soft returns or print commands in the text
      // read best as --modern gives them: joined, single-spaced, no dot lines.
      a.command = e.soft_returns > 0 || print_dot_commands(e) > 0 ? "kestra from-wordstar --modern"
                                                                  : "kestra from-wordstar --utf8";
      // Code page 850 is proposed only when font_pages[1] has a count and font_pages[0] has none;
      // a document with both keeps the default.
      if (e.font_pages[1] > 0 && e.font_pages[0] == 0) a.command += " --codepage 850";
      a.command += files;
      std::vector<std::string> notes;
      if (e.comments > 0) notes.push_back("--comments keeps its " + plural(e.comments, "comment", "comments"));
      // The verb is part of both forms so that it agrees with the number: "1 malformed sequence
      // is", "2 malformed sequences are".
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
    // The command stays empty here and for binary data, which makes info_text() leave out its
    // "convert" line.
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

  // The figures shown for binary data come from the detection's start of the file, hence "in the
  // first"; the decoded evidence would say little about it.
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
    // These signs are counted over the start only, unlike the two lines above, which cover the
    // whole text.
    line("WordStar signs", plural(d.signs.soft_returns, "soft return", "soft returns") + ", " +
                               plural(d.signs.word_ends, "bit-7 word end", "bit-7 word ends") +
                               " in the first " + plural(d.signs.examined, "byte", "bytes"));
  } else {
    if (d.header) {
      std::string header = "release " + (d.header->release.empty() ? "unknown" : d.header->release);
      if (!d.header->printer_driver.empty()) header += ", printer driver " + d.header->printer_driver;
      // An offset is believed only if it lies inside the file: in one of 4096 bytes the last
      // possible offset is 4095, and 4096 is reported as no style library.
      const std::uint32_t style = d.header->style_library;
      header += style == 0 || style >= info.size ? ", no style library"
                                                 : ", style library at offset " + number(style);
      line("header", header);
    }
    line("line ends", number(e.hard_returns) + " hard, " + number(e.soft_returns) + " soft");
    line("bits and spaces", plural(e.word_ends, "bit-7 word end", "bit-7 word ends") + ", " +
                                plural(e.soft_spaces, "soft space", "soft spaces"));
    line("dot commands", listed(found_dot_commands(e), [](const std::string& n) { return "." + n; }));
    line("control codes", listed(found_codes(e), [](const std::string& n) {
           const std::string_view m = code_meaning(static_cast<std::uint8_t>(n[1] - 64));
           return m.empty() ? n : n + " " + std::string(m);
         }));
    line("extended characters", number(e.extended));
    // A 3.x/4.x document gets these lines only when something malformed was met.
    if (d.kind == DocumentKind::ws5 || e.malformed > 0) {
      line("sequences", listed(found_sequences(e), [](std::string n) {
             std::replace(n.begin(), n.end(), '_', ' ');
             return n;
           }));
      line("notes", plural(e.footnotes, "footnote", "footnotes") + ", " +
                        plural(e.endnotes, "endnote", "endnotes") + ", " +
                        plural(e.annotations, "annotation", "annotations") + "; " +
                        plural(e.comments, "comment", "comments") + "; " +
                        plural(e.paragraph_numbers, "paragraph number", "paragraph numbers"));
      line("malformed sequences", number(e.malformed));
    }
  }
  // The shown name is used here too, so no control byte reaches the terminal through the command;
  // a "?" put in its place makes shell_word() quote the word.
  const Advice a = advice(info, shown(name));
  if (!a.command.empty()) line("convert", a.command);
  if (!a.note.empty()) line("note", a.note);
  return t;
}

// `reading` may differ from the detected kind when the user chose it. kind_line() would then name
// the wrong thing, so the reading's general description is used.
std::optional<std::string> reading_note(DocumentKind reading, const Detection& d, CodePage page) {
  switch (reading) {
    case DocumentKind::cp437_text:
    case DocumentKind::utf8_text:
    case DocumentKind::binary: {
      // The kind read, named as detection saw it when they agree.
      std::string what = reading == d.kind ? kind_line(d) : std::string(kind_description(reading));
      // Only the description that names code page 437 is replaced; "plain text (ASCII)" stays,
      // being the same in both pages.
      if (page == CodePage::cp850 && what == kind_description(DocumentKind::cp437_text))
        what = "plain DOS text (code page 850)";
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
      // Extended characters are the one loss warned of for this kind; with none counted there is
      // nothing to say.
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
