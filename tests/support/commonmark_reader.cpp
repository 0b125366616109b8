/*
 * Renders Markdown with an outside CommonMark program and reads the HTML back as marked
 * characters, to be compared with the reading a test wants. render_html passes the text through a
 * temporary file and captures what the program prints. read_html walks that HTML once: tags change
 * the running state, and each character kept takes the marks then in force. A construct it does
 * not know ends the walk with a problem, which differences reports before anything else.
 */
#include "support/commonmark_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "from_wordstar/markdown_text.h"
#include "support/temp_dir.h"

namespace kestra::test {

namespace {

// No value means the command could not be started or ended with a status other than 0; a command
// that succeeds silently gives an empty string.
std::optional<std::string> run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer;
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

// The HTML's character references: the four cmark writes, and numbers.
std::optional<char32_t> reference_value(std::string_view name) {
  if (name == "amp") return U'&';
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "quot") return U'"';
  // Both "#65" and "#x41" give U+0041: the digits start after the "#" or the "#x", read in base 10
  // or 16.
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits(name.substr(hex ? 2 : 1));
    return static_cast<char32_t>(std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
  }
  return std::nullopt;
}

std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + key.size();
  return std::string(tag.substr(from, tag.find('"', from) - from));
}

}  // namespace

std::string_view reader_program(Reader r) { return r == Reader::cmark ? "cmark" : "cmark-gfm"; }

bool reader_installed(Reader r) {
  return run("command -v " + std::string(reader_program(r)) + " >/dev/null 2>&1").has_value();
}

std::optional<std::string> render_html(Reader r, std::string_view markdown) {
  TempDir dir;
  dir.write_file("in.md", markdown);
  std::string command(reader_program(r));
  // Lets raw HTML in the Markdown through. By default the program leaves a comment in its place,
  // and marks written as tags would not reach read_html.
  command += " --unsafe";
  if (r == Reader::cmark_gfm) command += " -e strikethrough -e footnotes -e table";
  return run(command + " '" + (dir / "in.md") + "'");
}

HtmlReading read_html(std::string_view html) {
  HtmlReading result;
  Reading& reading = result.reading;
  // Depths, not flags, so that a closing inner tag leaves the outer one in force. Emphasis is
  // stored as its depth, the others as on or off.
  int strong = 0, emphasis = 0, strike = 0, superscript = 0, subscript = 0;
  bool in_notes = false;
  bool in_reference = false;  // the number cmark-gfm shows for a reference
  std::size_t i = 0;
  // White space is left out, so the way the reader breaks its lines makes no difference to a
  // comparison.
  const auto add = [&](char32_t c) {
    if (in_reference || markdown::class_of(c) == markdown::CharClass::space) return;
    (in_notes ? reading.notes : reading.body)
        .push_back({c, 0, strong > 0, emphasis, strike > 0, superscript > 0, subscript > 0});
  };
  while (i < html.size() && result.problem.empty()) {
    const char c = html[i];
    if (c == '&') {
      const std::size_t end = html.find(';', i);
      const std::optional<char32_t> value =
          end == std::string_view::npos ? std::nullopt : reference_value(html.substr(i + 1, end - i - 1));
      if (!value) {
        result.problem = "a stray & in the HTML";
        break;
      }
      add(*value);
      i = end + 1;
      continue;
    }
    if (c != '<') {
      std::size_t length = 0;
      add(markdown::first_code_point(html.substr(i), length));
      i += length;
      continue;
    }
    const std::size_t end = html.find('>', i);
    const std::string_view tag = html.substr(i + 1, end - i - 1);
    i = end + 1;
    const bool closing = tag.starts_with('/');
    // The search starts at 1 to pass the slash of a closing tag: "br /" gives "br", and "/p" gives
    // "p".
    const std::string_view name = tag.substr(closing ? 1 : 0, tag.find_first_of(" />", 1) - (closing ? 1 : 0));
    const int step = closing ? -1 : 1;
    if (name == "p") {
      if (!closing && !in_notes) ++reading.paragraphs;
    } else if (name == "br" && !in_notes) {
      ++result.line_breaks;
    } else if (name == "strong") {
      strong += step;
    } else if (name == "em" || name == "u") {
      emphasis += step;
    } else if (name == "del") {
      strike += step;
    } else if (name == "sub") {
      subscript += step;
    } else if (name == "sup") {
      // Only the end of a reference's own sup clears the flag; the superscript depth was not
      // raised for it and must not be lowered.
      if (in_reference && closing) {
        in_reference = false;
      } else if (attribute(tag, "class") == "footnote-ref") {
        in_reference = true;
      } else {
        superscript += step;
      }
    } else if (name == "a" && in_reference) {
      const std::string href = attribute(tag, "href");
      // A link to "#fn-3" is stored as character 0 with the number 3, in place of the digits
      // shown. stoul throws if no number follows.
      if (!closing && href.starts_with("#fn-")) {
        (in_notes ? reading.notes : reading.body)
            .push_back({0, static_cast<unsigned>(std::stoul(href.substr(4)))});
      }
    } else if (name == "a" && in_notes && attribute(tag, "class") == "footnote-backref") {
      i = html.find("</a>", i) + 4;  // the way back to the reference
    } else if (name == "section" || name == "ol" || name == "li") {
      // in_notes is set before the check, so the section's own tags pass at both ends, while a
      // list outside it is a problem.
      if (name == "section") in_notes = !closing;
      if (!in_notes && !(closing && name == "section")) result.problem = "a list in the body";
    } else {
      result.problem = "<" + std::string(tag) + ">";
    }
  }
  return result;
}

std::string differences(const HtmlReading& got, const Reading& want) {
  std::ostringstream why;
  if (!got.problem.empty()) why << "the reader saw " << got.problem << "\n";
  const auto compare = [&](const char* what, const std::vector<Marked>& g, const std::vector<Marked>& w) {
    // Stops at the first difference or at the shorter end: 5 characters read of 7 wanted, all
    // alike, differ at character 5, where "nothing" was read.
    const auto [gi, wi] = std::mismatch(g.begin(), g.end(), w.begin(), w.end());
    if (gi == g.end() && wi == w.end()) return;
    why << what << " differs at character " << (gi - g.begin()) << ": read "
        << (gi == g.end() ? "nothing" : describe(*gi)) << ", wanted "
        << (wi == w.end() ? "nothing" : describe(*wi)) << "\n";
  };
  compare("the body", got.reading.body, want.body);
  compare("the notes", got.reading.notes, want.notes);
  if (got.reading.paragraphs != want.paragraphs)
    why << got.reading.paragraphs << " paragraphs, wanted " << want.paragraphs << "\n";
  return why.str();
}

}  // namespace kestra::test
