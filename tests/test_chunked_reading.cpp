// --modern and --markdown read in pieces on many cores write what the reading in one
// thread writes, count what it counts and tell the same problems in the
// same order, for any document: tiny pieces make every paragraph break a
// piece's start, so that every kind of state a break can be in meets the
// comparison that keeps or drops the piece's own conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/chunked_reading.h"
#include "from_wordstar/utf8_reader.h"
#include "platform/streams.h"
#include "fuzz/chunked_checks.h"
#include "support/failure_code.h"
#include "support/kept_inputs.h"
#include "support/memory_files.h"
#include "support/reader_harness.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

using namespace std::string_literals;

struct Outcome {
  std::string text;
  DecodeStats stats;
  std::vector<SequenceProblem> problems;
  int failure = 0;
  int scratch_files = 0;
};

struct Reading {
  TextForm form = TextForm::modern;
  DocumentKind kind = DocumentKind::ws4;
  bool identify_codes = false;
  LineEnds ends = LineEnds::lf;
  std::size_t chunk = 0;  // 0: in one thread
  unsigned workers = 2;
  std::size_t block = ByteSource::DefaultBlockSize;
  std::optional<std::size_t> input_fails_at;
  std::optional<std::uint64_t> disk;
  std::size_t note_memory = NoteStore::DefaultMemoryLimit;
};

Outcome read(const std::string& file, const Reading& r) {
  Utf8ReadOptions options;
  options.form = r.form;
  options.classic.identify_codes = r.identify_codes;
  options.line_ends = r.ends;
  Outcome o;
  test::ScratchLog scratch;
  ReaderServices services;
  services.scratch = scratch.factory();
  services.note_memory = r.note_memory;
  services.problems = [&o](const SequenceProblem& p) { o.problems.push_back(p); };
  services.threads = r.chunk != 0;
  services.chunk_size = r.chunk;
  services.chunk_workers = r.workers;
  try {
    ByteSource source(std::make_unique<test::MemoryInput>(file, r.input_fails_at), r.block);
    OutputStream out(std::make_unique<test::MemoryOutput>(o.text, r.disk), DefaultBlockSize,
                     OutputForm::text);
    o.stats = read_as_utf8(source, r.kind, out, options, services).stats;
    out.close();
  } catch (const Failure& f) {
    o.failure = f.code();
  }
  o.scratch_files = scratch.made;
  return o;
}

bool same_problems(const std::vector<SequenceProblem>& a, const std::vector<SequenceProblem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k].offset != b[k].offset || a[k].fault != b[k].fault || a[k].count != b[k].count)
      return false;
  return true;
}

void expect_same_in(const std::string& file, Reading r, const std::string& what) {
  r.chunk = 0;
  const Outcome want = read(file, r);
  for (const std::size_t chunk : {1, 3, 17, 200, 4096}) {
    for (const unsigned workers : {1u, 3u}) {
      r.chunk = chunk;
      r.workers = workers;
      const Outcome got = read(file, r);
      const std::string where = what + ", pieces of " + std::to_string(chunk) + ", " +
                                std::to_string(workers) + " workers";
      if (r.form == TextForm::markdown && r.input_fails_at && got.text != want.text) {
        // The Markdown writer's last window, which the one thread keeps
        // when the input fails, is there from a piece kept before: the
        // output is removed then anyway, and holds nothing else.
        EXPECT_EQ(got.text.substr(0, want.text.size()), want.text) << where;
        EXPECT_LE(got.text.size(), want.text.size() + OutputStream::WindowSize) << where;
      } else {
        EXPECT_EQ(got.text, want.text) << where;
      }
      EXPECT_TRUE(got.stats == want.stats) << where;
      EXPECT_TRUE(same_problems(got.problems, want.problems)) << where;
      EXPECT_EQ(got.failure, want.failure) << where;
      EXPECT_EQ(got.scratch_files, want.scratch_files) << where;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// As --modern and as --markdown.
void expect_same(const std::string& file, Reading r, const std::string& what) {
  for (const TextForm form : {TextForm::modern, TextForm::markdown}) {
    r.form = form;
    expect_same_in(file, r, what + (form == TextForm::modern ? " --modern" : " --markdown"));
    if (::testing::Test::HasFailure()) return;
  }
}

// Documents whose breaks are in every state: paragraphs as most are,
// toggles and dot commands across them, notes, 1Ah, sequences over them.
struct Document {
  const char* name;
  DocumentKind kind;
  std::string bytes;
};

std::string paragraphs(int count, std::string_view between) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "Paragraph " + std::to_string(i) + " of\xA0\xA0words, wrapped\x8D\n";
    text += "  and joined, caf\x1B\x82\x1C here.\r\n";
    text += between;
  }
  return text;
}

std::vector<Document> documents() {
  std::vector<Document> d;
  d.push_back({"project_ws", DocumentKind::ws4, test::test_data("PROJECT.WS")});
  d.push_back({"plain_paragraphs", DocumentKind::ws4, paragraphs(40, "\r\n")});
  d.push_back({"bold_across_breaks", DocumentKind::ws4,
               "\x02" + paragraphs(10, "\r\n") + "\x02" + paragraphs(10, "\r\n\x13")});
  d.push_back({"dot_commands_between", DocumentKind::ws4,
               paragraphs(10, "\r\n.pa\r\x8A" "Begins a page\r\n\r\n.he head\r\n\r\n")});
  d.push_back({"runs_of_empty_lines", DocumentKind::ws4, paragraphs(10, "\r\n\r\n\r\n")});
  d.push_back({"soft_returns_before_the_break", DocumentKind::ws4,
               paragraphs(10, "x\x8D\n\r\nY\x8D\n\x8D\n\r\n")});
  d.push_back({"end_marker_inside", DocumentKind::ws4,
               paragraphs(10, "\r\n") + "\x1A" + paragraphs(10, "\r\n")});
  d.push_back({"codes_and_soft_hyphens", DocumentKind::ws4,
               paragraphs(10, "\r\nword\x1E\r\n\r\nTab\there\x07\r\n\r\n")});
  std::string notes = paragraphs(5, "\r\n");
  notes += "A note" + test::sequence(0x03, test::note_payload("its text\r\n\r\nAnd more")) +
           ".\r\n\r\nA comment" + test::sequence(0x06, test::note_payload("hidden\r\n\r\nText")) +
           ".\r\n\r\n";
  notes += paragraphs(5, "\r\n");
  d.push_back({"ws5_notes", DocumentKind::ws5, test::ws5(notes)});
  std::string crossing = paragraphs(5, "\r\n");
  crossing += "Font" + test::sequence(0x02, std::string(10, '\0') + "x\r\n\r\nAbc\r\n\r\nDef") +
              " held\r\n\r\n";
  crossing += "Bad \x1D\x30\x00" "\x02 count\r\n\r\nRuns over\r\n\r\n"s;
  crossing += paragraphs(5, "\r\n");
  d.push_back({"ws5_sequences_over_breaks", DocumentKind::ws5, test::ws5(crossing)});
  std::string text;
  for (int i = 0; i < 30; ++i)
    text += "Line " + std::to_string(i) + (i % 3 == 0 ? " caf\xC3\xA9\n\nNext" : "\r\n\r\nNext") +
            (i % 7 == 0 ? "\r\rLone\t\x01\r\n\r\n" : "\n\n");
  d.push_back({"utf8_text", DocumentKind::utf8_text, text + "bad \xC3 byte\n\n"});
  d.push_back({"cp437_text", DocumentKind::cp437_text, text + "box \xC9\xCD\xBB\n\nEnd"});
  return d;
}

TEST(ChunkedReading, WritesWhatOneThreadWrites) {
  for (const Document& doc : documents()) {
    for (const bool identify : {false, true}) {
      Reading r;
      r.kind = doc.kind;
      r.identify_codes = identify;
      expect_same(doc.bytes, r, std::string(doc.name) + (identify ? " -i" : ""));
    }
    Reading crlf;
    crlf.kind = doc.kind;
    crlf.ends = LineEnds::crlf;
    expect_same(doc.bytes, crlf, std::string(doc.name) + " CR LF");
  }
}

// Any bytes: documents built of the pieces that matter at a break, at
// random.
TEST(ChunkedReading, RandomDocuments) {
  static const char* const Tokens[] = {
      "Word", " ", "\xA0", "\r\n", "\r\n\r\n", "\x8D\n", "\r\x8A", ".pa", ".he x", "\x02", "\x13",
      "\x19", "\x1E", "\t", "\x1B\x82\x1C", "\x1A", "\x1D", "\n", "\r", "\xC3\xA9", "A", "\xE1",
      "\x1D\x08\x00\x02zz\x08\x00\x1D", "\x1D\x0C\x00\x03\x01\x00\x00\x00\x00note\x0C\x00\x1D",
      // Breaks as most are, so that many pieces are kept.
      "end.\r\n\r\nNext", "end.\r\n\r\nNext", "line\n\nNext", "line\n\nNext"};
  std::mt19937 random(1234);
  for (int round = 0; round < 60; ++round) {
    std::string file;
    const int count = 50 + static_cast<int>(random() % 400);
    for (int k = 0; k < count; ++k) {
      const std::string token = Tokens[random() % std::size(Tokens)];
      file += token;
    }
    static const DocumentKind Kinds[] = {DocumentKind::ws4, DocumentKind::ws5,
                                         DocumentKind::utf8_text, DocumentKind::cp437_text};
    Reading r;
    r.kind = Kinds[round % 4];
    r.identify_codes = round % 3 == 0;
    expect_same(file, r, "round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

// A failure of the reading or of the disk is the same failure, raised
// after the same output.
TEST(ChunkedReading, FailsAsOneThreadFails) {
  const std::string file = paragraphs(60, "\r\n");
  for (const std::size_t at : {std::size_t{0}, std::size_t{100}, file.size() / 2}) {
    Reading r;
    r.block = 64;
    r.input_fails_at = at;
    expect_same(file, r, "input fails at " + std::to_string(at));
  }
  const std::string ended = paragraphs(10, "\r\n") + "\x1A" + paragraphs(50, "\r\n");
  Reading after_end;
  after_end.block = 64;
  after_end.input_fails_at = ended.size() - 100;
  expect_same(ended, after_end, "input fails after the end marker");
  for (const std::uint64_t disk : {std::uint64_t{0}, std::uint64_t{1000}}) {
    Reading r;
    r.disk = disk;
    expect_same(file, r, "disk of " + std::to_string(disk));
  }
}

// Notes that outgrow memory spill to one scratch file, made only by the
// real conversion; the problems met before and after are told in order.
TEST(ChunkedReading, NotesSpillOnlyFromTheRealConversion) {
  const std::string malformed = "Bad \x1D\x30\x00\x02 count.\r\n\r\n"s;
  // The first note comes first: no piece can be kept after it.
  std::string text = malformed;
  for (int i = 0; i < 20; ++i)
    text += "Noted" + test::sequence(0x03, test::note_payload("a long note " + std::to_string(i))) +
            ".\r\n\r\n" + paragraphs(2, "\r\n") + malformed;
  Reading r;
  r.kind = DocumentKind::ws5;
  r.note_memory = 16;
  expect_same(test::ws5(text), r, "notes spilled");
}

// The chunked_reading fuzz target's check, on every input kept for it.
TEST(ChunkedReading, KeptFuzzInputsPass) {
  test::expect_kept_inputs_pass("chunked_reading", fuzz::check_chunked_reading);
}

// Readings that share the machine (a job each) share its cores: one with
// fewer than three to itself reads in one piece.
TEST(ChunkedReading, ThePiecesTakeTheCoresTheReadingHas) {
  struct Case {
    unsigned cores;
    std::optional<unsigned> workers;
  };
  for (const Case& c : {Case{1, std::nullopt}, Case{2, std::nullopt}, Case{3, 2}, Case{7, 6},
                        Case{15, 8}, Case{64, 8}}) {
    ReaderServices services;
    services.cores = c.cores;
    const std::optional<ChunkPlan> plan = chunk_plan(services);
    ASSERT_EQ(plan.has_value(), c.workers.has_value()) << c.cores;
    if (plan) {
      EXPECT_EQ(plan->workers, *c.workers) << c.cores;
    }
  }
}

}  // namespace
}  // namespace kestra
