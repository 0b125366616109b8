#include "support/reader_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/neuter.h"
#include "platform/channels.h"
#include "platform/mark_sink.h"

namespace kestra::test {

ScratchFactory ScratchLog::factory() {
  return [this]() -> std::unique_ptr<HostFile> {
    ++made;
    data.clear();
    auto file = std::make_unique<MemoryScratch>(data, capacity);
    file->rewind_error = rewind_error;
    return file;
  };
}

ReadOutcome read_utf8(std::string_view file, const ReadRun& run) {
  ReadOutcome outcome;
  ReaderServices services;
  if (run.scratch != nullptr) services.scratch = run.scratch->factory();
  services.note_memory = run.note_memory;
  services.problems = [&outcome](const SequenceProblem& p) { outcome.problems.push_back(p); };
  ByteSource source(std::make_unique<MemoryInput>(file, run.fail_at), run.block);
  OutputStream out(std::make_unique<MemoryOutput>(outcome.text), DefaultBlockSize, OutputForm::text);
  outcome.stats = read_as_utf8(source, run.kind, out, run.options, services).stats;
  out.close();
  return outcome;
}

void expect_read_as(std::string_view file, ReadRun run, std::string_view want) {
  EXPECT_EQ(read_utf8(file, run).text, want);
  const std::size_t block = run.block;
  for (const std::size_t small : {1, 2, 3, 5, 130}) {
    run.block = small;
    EXPECT_EQ(read_utf8(file, run).text, want) << "in blocks of " << small;
  }
  ScratchLog scratch;
  run.scratch = &scratch;
  run.note_memory = 1;
  for (const std::size_t spilled : {block, std::size_t{130}}) {
    run.block = spilled;
    EXPECT_EQ(read_utf8(file, run).text, want) << "with the notes spilled, in blocks of " << spilled;
  }
}

Utf8ReadOptions utf8_options(std::string_view answers, LineEnds ends) {
  Utf8ReadOptions o;
  o.classic = options_from(answers);
  o.line_ends = ends;
  return o;
}

std::string classic_text_form(std::string_view file, std::string_view answers) {
  std::string text;
  InputStream in(std::make_unique<MemoryInput>(file));
  OutputStream out(std::make_unique<MemoryOutput>(text), DefaultBlockSize, OutputForm::text);
  NeuterState state;
  reset_for_file(state);
  NullSink marks;
  neuter_file(in, out, options_from(answers), state, marks);
  out.close();
  return text;
}

std::string test_data(std::string_view name) {
  std::ifstream in(std::string(KESTRA_SOURCE_DIR) + "/tests/data/" + std::string(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kestra::test
