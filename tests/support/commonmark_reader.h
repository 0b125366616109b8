#pragma once
// A real CommonMark reader for the Markdown writer's tests: Debian's
// `cmark` (CommonMark 0.30) and `cmark-gfm` (GitHub's dialect, with the
// strikethrough, footnotes and table extensions on), run as programs, and
// what their HTML says the reader saw.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/markdown_script.h"

namespace kestra::test {

enum class Reader { cmark, cmark_gfm };

// The program's name, as installed by `apt-get install cmark cmark-gfm`.
std::string_view reader_program(Reader r);
bool reader_installed(Reader r);

// The HTML the reader makes of `markdown` (raw HTML passed through).
std::optional<std::string> render_html(Reader r, std::string_view markdown);

// The characters of the HTML that are not whitespace with the marks they
// stand under, the note references, the notes' text and the paragraphs;
// or, in `problem`, the first thing that text of ours should never give:
// any block but paragraphs (a heading, a list, a quote, code, a table, a
// rule) or any inline but the marks (a link, code, an image).
struct HtmlReading {
  Reading reading;
  std::string problem;
  std::size_t line_breaks = 0;  // <br />: hard line breaks inside paragraphs
};

HtmlReading read_html(std::string_view html);

// How what a reader saw differs from what it should see: a line each for
// the problem it met, the first difference in the body and in the notes,
// and the number of paragraphs; "" when it saw what it should.
std::string differences(const HtmlReading& got, const Reading& want);

}  // namespace kestra::test
