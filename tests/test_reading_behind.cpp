// --modern and --markdown read a file of more than one block with their
// decoding (and the Markdown writer) in threads of their own: what reaches
// the output, and the failure raised, are those of the reading in one
// thread, whichever side fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "from_wordstar/utf8_reader.h"
#include "platform/streams.h"
#include "support/failure_code.h"
#include "support/memory_files.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

// A release 5 document of many blocks: wrapped paragraphs, emphasis that
// crosses lines, dot commands, extended characters and notes.
std::string document() {
  std::string text;
  for (int i = 0; text.size() < 400 * 1024; ++i) {
    text += ".pa\r\x8A" "Paragraph " + std::to_string(i) + " \x02has\xA0\xA0" "bold\x8D\n";
    text += "and \x13under\x02lined\x13 words, caf\x1B\x82\x1C with [marks] *here*\r\n";
    if (i % 5 == 0)
      text += "A note" + test::sequence(0x12, test::note_payload("its \x19text\x19\r\nwraps")) + ".\r\n\r\n";
  }
  return test::ws5(text);
}

// Lines longer than the blocks the threads hand over, and than what the
// Markdown renderer gathers before it passes text on, between short ones.
std::string long_lines() {
  std::string text;
  for (std::size_t line = 0; line < 3; ++line) {
    for (int i = 0; text.size() < (line + 1) * 150 * 1024; ++i) {
      text += "word" + std::to_string(i) + (i % 97 == 0 ? " \x02" "bold\x02 " : " ");
      if (i % 1009 == 0) text += "caf\x1B\x82\x1C ";
    }
    text += "end\r\nshort\r\n\r\n";
  }
  return test::ws5(text);
}

struct Outcome {
  std::string text;
  int failure = 0;
};

// Read in blocks of `block`: a block larger than the file reads it in one
// thread.
Outcome read(const std::string& file, TextForm form, std::size_t block,
             std::optional<std::size_t> input_fails_at, std::optional<std::uint64_t> disk) {
  Utf8ReadOptions options;
  options.form = form;
  options.line_ends = LineEnds::lf;
  Outcome o;
  ByteSource source(std::make_unique<test::MemoryInput>(file, input_fails_at), block);
  OutputStream out(std::make_unique<test::MemoryOutput>(o.text, disk), DefaultBlockSize, OutputForm::text);
  o.failure = test::code_of([&] {
    read_as_utf8(source, DocumentKind::ws5, out, options);
    out.close();
  });
  return o;
}

class ReadingBehind : public testing::TestWithParam<TextForm> {};

// A document of every kind of event, and one of lines longer than every
// block on the way.
TEST_P(ReadingBehind, WritesWhatOneThreadWrites) {
  for (const bool long_ones : {false, true}) {
    SCOPED_TRACE(long_ones ? "long lines" : "every kind of event");
    const std::string file = long_ones ? long_lines() : document();
    const Outcome one = read(file, GetParam(), file.size() + 1, {}, {});
    const Outcome behind = read(file, GetParam(), 4096, {}, {});
    EXPECT_EQ(one.failure, 0);
    EXPECT_GT(one.text.size(), file.size() / 2);
    EXPECT_EQ(behind.failure, 0);
    EXPECT_TRUE(behind.text == one.text) << "the texts differ";
  }
}

TEST_P(ReadingBehind, AReadFailureEndsItAsInOneThread) {
  const std::string file = document();
  const Outcome one = read(file, GetParam(), file.size() + 1, file.size() / 2, {});
  const Outcome behind = read(file, GetParam(), 4096, file.size() / 2, {});
  EXPECT_NE(one.failure, 0);
  EXPECT_EQ(behind.failure, one.failure);
  EXPECT_TRUE(behind.text == one.text) << "what reached the output differs";
}

TEST_P(ReadingBehind, AFullDiskEndsItAsInOneThread) {
  const std::string file = document();
  for (const std::uint64_t disk : {std::uint64_t{0}, std::uint64_t{150 * 1024}}) {
    SCOPED_TRACE(disk);
    const Outcome one = read(file, GetParam(), file.size() + 1, {}, disk);
    const Outcome behind = read(file, GetParam(), 4096, {}, disk);
    EXPECT_NE(one.failure, 0);
    EXPECT_EQ(behind.failure, one.failure);
    EXPECT_TRUE(behind.text == one.text) << "what reached the output differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ReadingBehind, testing::Values(TextForm::modern, TextForm::markdown),
                         [](const testing::TestParamInfo<TextForm>& info) {
                           return std::string(info.param == TextForm::modern ? "modern" : "markdown");
                         });

}  // namespace
}  // namespace kestra
