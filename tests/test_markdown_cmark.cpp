// The Markdown writer's output read by real CommonMark readers: every
// character of the document comes back as written, under the marks the
// document gave it, in the paragraphs it had, with nothing read as a
// heading, list, quote, code, table or link.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/commonmark_reader.h"
#include "support/markdown_cases.h"
#include "support/markdown_script.h"

namespace kestra {
namespace {

using test::Reader;

// "" when the reader saw what the script means; else what differs.
std::string misreading(Reader reader, std::string_view script) {
  const std::string markdown = test::markdown_of(script);
  const std::optional<std::string> html = test::render_html(reader, markdown);
  if (!html) return "the reader failed";
  const std::string why = test::differences(test::read_html(*html), test::expected_reading(script));
  if (why.empty()) return "";
  return why + "markdown:\n" + markdown + "html:\n" + *html;
}

// Plain CommonMark has neither strikethrough nor footnotes.
bool needs_extensions(std::string_view script) {
  return script.find("^X") != std::string_view::npos || script.find('{') != std::string_view::npos;
}

std::vector<test::MarkdownCase> plain_cases() {
  std::vector<test::MarkdownCase> cases;
  for (const test::MarkdownCase& c : test::MarkdownCases) {
    if (!needs_extensions(c.script)) cases.push_back(c);
  }
  return cases;
}

class ReadBack : public ::testing::TestWithParam<test::MarkdownCase> {};

TEST_P(ReadBack, ByGitHubsReader) {
  if (!test::reader_installed(Reader::cmark_gfm)) {
    GTEST_SKIP() << "cmark-gfm is not installed (apt-get install cmark-gfm)";
  }
  EXPECT_EQ(misreading(Reader::cmark_gfm, GetParam().script), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBack, ::testing::ValuesIn(test::MarkdownCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ReadBackPlain : public ::testing::TestWithParam<test::MarkdownCase> {};

TEST_P(ReadBackPlain, ByTheCommonMarkReader) {
  if (!test::reader_installed(Reader::cmark)) {
    GTEST_SKIP() << "cmark is not installed (apt-get install cmark)";
  }
  EXPECT_EQ(misreading(Reader::cmark, GetParam().script), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadBackPlain, ::testing::ValuesIn(plain_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Random documents full of what Markdown would take for markup: literal
// signs, references, no-break spaces and symbols next to toggles that
// cross, open and close at every kind of place, across line ends.
std::string random_script(std::mt19937& rng, bool extensions) {
  static const char* const pieces[] = {
      "word", "a", "1", "12", "x", "\xC3\xA9", "\xC2\xA9", "\xE2\x80\x94", "\xCE\xB1", ".",
      ",", "(", ")", "\"", "'", "!", "?", "*", "_", "~", "`", "[", "]", "<", ">", "&",
      "&amp;", "&#38;", "#", "-", "+", "|", "=", ":", "\\", " ", " ", " ", "  ", "\t",
      "\xC2\xA0", "^B", "^D", "^Y", "^S", "^T", "^V", "^B", "^Y", "^S", "\n", "\n"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  std::uniform_int_distribution<int> chance(0, 99);
  std::string script;
  std::vector<unsigned> notes;
  for (int n = length(rng); n > 0; --n) {
    const int c = chance(rng);
    if (extensions && c < 6) {
      script += "^X";
    } else if (extensions && c < 8) {
      notes.push_back(static_cast<unsigned>(notes.size() + 1));
      script += "{" + std::to_string(notes.back()) + "}";
    } else {
      script += pieces[pick(rng)];
    }
  }
  for (unsigned note : notes) {
    script += "{" + std::to_string(note) + ":";
    for (int n = length(rng) / 4; n > 0; --n) {
      const std::string_view p = pieces[pick(rng)];
      script += p == "\n" ? " " : p;
    }
    script += "}";
  }
  return script;
}

void read_random_documents(Reader reader, bool extensions, unsigned seed) {
  if (!test::reader_installed(reader)) {
    GTEST_SKIP() << test::reader_program(reader) << " is not installed (apt-get install "
                 << test::reader_program(reader) << ")";
  }
  // KESTRA_READBACK_DOCUMENTS=20000 looks much further, by hand.
  const char* wanted = std::getenv("KESTRA_READBACK_DOCUMENTS");
  const int documents = wanted != nullptr ? std::atoi(wanted) : 150;
  std::mt19937 rng(seed);
  for (int i = 0; i < documents; ++i) {
    const std::string script = random_script(rng, extensions);
    SCOPED_TRACE("script: " + script);
    ASSERT_EQ(misreading(reader, script), "");
  }
}

TEST(ReadBack, RandomDocumentsByGitHubsReader) { read_random_documents(Reader::cmark_gfm, true, 1984); }

TEST(ReadBack, RandomDocumentsByTheCommonMarkReader) {
  read_random_documents(Reader::cmark, false, 2024);
}

}  // namespace
}  // namespace kestra
