#pragma once
// Decoded documents written as short scripts, for the Markdown writer's
// tests. WordStar's own codes toggle emphasis: ^B bold, ^D double strike,
// ^Y italics, ^S underline, ^X strikeout, ^T superscript, ^V subscript.
// A line feed is the document's line end; {3} is the reference to note 3;
// {3:...} is note 3's text (with codes and line ends of its own). Anything
// else is literal text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "from_wordstar/markdown_writer.h"

namespace kestra::test {

// Each run of text as one call, or one call for each code point (the
// output must not depend on how the reader cut the text).
enum class Pieces { runs, code_points };

void play_markdown(std::string_view script, MarkdownWriter& writer, Pieces pieces = Pieces::runs);
std::string markdown_of(std::string_view script, Pieces pieces = Pieces::runs);

// What a reader should see of a document: every character that is not
// whitespace, with the marks it stands under, and the note references, in
// order (the body, then the notes in the order given); and the number of
// paragraphs of the body.
struct Marked {
  char32_t c = 0;      // 0: a note reference
  unsigned note = 0;   // its number
  bool strong = false;
  int emphasis = 0;    // italics and underline both read as emphasis
  bool strike = false;
  bool superscript = false;
  bool subscript = false;
  bool operator==(const Marked&) const = default;
};

struct Reading {
  std::vector<Marked> body;
  std::vector<Marked> notes;
  std::size_t paragraphs = 0;
};

Reading expected_reading(std::string_view script);

std::string describe(const Marked& m);

}  // namespace kestra::test
