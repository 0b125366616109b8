#pragma once
// Runs the reader for today's text over bytes held in memory: the input
// file, the output, and the scratch file that notes spill to, each of which
// a test can make fail.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "from_wordstar/document_kind.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/note_store.h"
#include "from_wordstar/sequences.h"
#include "from_wordstar/utf8_reader.h"
#include "platform/host_fs.h"
#include "support/classic_answers.h"
#include "support/memory_files.h"

namespace kestra::test {

// Scratch files in memory, on a disk of `capacity` bytes if given; the
// log says how many were made and what they held.
struct ScratchLog {
  int made = 0;
  std::string data;
  std::optional<std::uint64_t> capacity;
  int rewind_error = 0;
  ScratchFactory factory();
};

struct ReadRun {
  DocumentKind kind = DocumentKind::ws4;
  Utf8ReadOptions options;
  std::size_t block = ByteSource::DefaultBlockSize;
  std::size_t note_memory = NoteStore::DefaultMemoryLimit;
  ScratchLog* scratch = nullptr;
  std::optional<std::size_t> fail_at;  // the input fails from here on
};

struct ReadOutcome {
  std::string text;
  std::vector<SequenceProblem> problems;
  DecodeStats stats;
};

// Raises what the reader raises.
ReadOutcome read_utf8(std::string_view file, const ReadRun& run = {});

// Expects `file` read by `run` to give `want` whatever the block it is read
// in (the run's, and 1, 2, 3, 5 and 130 bytes) and wherever its notes are
// kept (spilled to a scratch file at once, in the run's blocks and in 130).
void expect_read_as(std::string_view file, ReadRun run, std::string_view want);

// The options from the classic answers and line ends.
Utf8ReadOptions utf8_options(std::string_view answers, LineEnds ends = LineEnds::lf);

// The classic conversion of the same file in its text form (--unix).
std::string classic_text_form(std::string_view file, std::string_view answers);

// The bytes of a file kept with the tests (tests/data/NAME).
std::string test_data(std::string_view name);

}  // namespace kestra::test
