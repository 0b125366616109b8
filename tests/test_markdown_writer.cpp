// The Markdown writer: each rule on a small decoded document.
#include <gtest/gtest.h>

#include <string>

#include "from_wordstar/markdown_writer.h"
#include "support/markdown_cases.h"
#include "support/markdown_script.h"

namespace kestra {
namespace {

using test::MarkdownCase;

class Writes : public ::testing::TestWithParam<MarkdownCase> {};

TEST_P(Writes, TheExpectedMarkdown) {
  const MarkdownCase& c = GetParam();
  EXPECT_EQ(test::markdown_of(c.script), c.markdown);
}

// However the reader cuts the text into calls.
TEST_P(Writes, TheSameMarkdownOneCharacterAtATime) {
  const MarkdownCase& c = GetParam();
  EXPECT_EQ(test::markdown_of(c.script, test::Pieces::code_points), c.markdown);
}

INSTANTIATE_TEST_SUITE_P(Cases, Writes, ::testing::ValuesIn(test::MarkdownCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestra
