// Decoding on a thread of its own: the sink is called exactly as the
// decoder would call it in the caller's thread, in any block of the input,
// and the failures of either side end the reading as they would there.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/modern_checks.h"
#include "from_wordstar/decode_behind.h"
#include "from_wordstar/decoder.h"
#include "support/case_names.h"
#include "support/failure_code.h"
#include "support/memory_files.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

// Every call, written down; a test may have the nth call fail.
class LogSink final : public DecodedSink {
 public:
  // Each kind of call has its own letter, so the same bytes sent through another method make a
  // different log.
  void text(std::string_view ascii) override { log("T", ascii); }
  void marked_text(std::string_view ascii) override { log("M", ascii); }
  // The count is part of the tag, so equal bytes passed with another count also differ.
  void wide(std::string_view utf8, std::size_t count) override {
    log("W" + std::to_string(count), utf8);
  }
  void code(std::uint8_t byte) override { log("C", std::string(1, static_cast<char>(byte))); }
  // Both bytes are kept as they came, so a line end of 8Dh 0Ah is not taken for one of 0Dh 0Ah.
  void cr_lf(std::uint8_t cr, std::uint8_t lf) override {
    log("L", std::string{static_cast<char>(cr), static_cast<char>(lf)});
  }
  void soft_space() override { log("S", ""); }
  void note_begin(NoteKind kind, unsigned number) override {
    log("N" + std::to_string(static_cast<int>(kind)), std::to_string(number));
  }
  void note_end() override { log("E", ""); }
  void sequence(std::uint8_t type) override { log("Q", std::to_string(type)); }

  std::string calls;
  std::size_t count = 0;
  std::size_t fail_at = SIZE_MAX;

 private:
  void log(const std::string& what, std::string_view bytes) {
    // The count starts at zero and goes up before the throw: the failing call is counted but not
    // written. With fail_at left at SIZE_MAX no test input gets there.
    if (count++ == fail_at) throw std::runtime_error("the sink failed");
    calls += what;
    calls += ':';
    calls += bytes;
    calls += '\n';
  }
};

struct Case {
  const char* name;
  std::string file;
  DocumentKind reading;
};

// GoogleTest finds this by the argument's type and prints the name instead of the fields, one of
// which is a file of up to hundreds of kilobytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Adds whole lines until the size is reached, so the result may run a little over. Every third
// line ends in 0Dh 0Ah and the others in 8Dh 0Ah; every seventh adds an extended character, a 1Fh
// and a dot command.
std::string many_lines(std::size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) {
    // The literal is split after \x02 because the b of "bold" is a hex digit and would be read
    // into the escape.
    s += "Words of line " + std::to_string(i) + "\xA0 soft\xA0\xA0spaced, \x02" "bold\x02 and \x13under\x13";
    s += i % 3 == 0 ? "\r\n" : "\x8D\n";
    if (i % 7 == 0) s += "\x1B\x82\x1C\x1F\x8D\x8A.pa\r\x8A";
  }
  return s;
}

std::vector<Case> cases() {
  const std::string note = test::sequence(0x12, test::note_payload("a note\r\n\x02with\x02 text"));
  std::string notes;
  for (int i = 0; i < 200; ++i) notes += "Text " + std::to_string(i) + note + " and more\xA0here\r\n";
  // A font sequence, then a 1Dh that begins no well-formed sequence.
  notes += test::sequence(0x11, "\x01\x02") + "\x1D\x05broken";
  return {
      {"a document of many blocks", many_lines(600 * 1024), DocumentKind::ws4},
      {"release 5: notes and sequences", test::ws5(notes), DocumentKind::ws5},
      {"text with runs longer than a block", std::string(300 * 1024, 'a') + "\r\ncaf\xC3\xA9\n\x1A" "after",
       DocumentKind::utf8_text},
      {"the end marker in the first block", "short\x1A" + std::string(200 * 1024, 'b'), DocumentKind::ws4},
  };
}

// Both ways of decoding take their options from here, so a difference between them cannot come
// from the settings.
DecodeOptions options_for(const Case& c) {
  DecodeOptions options;
  options.reading = c.reading;
  options.soft_space_marks = true;
  return options;
}

// Only direct() fills in events. A failure of 0 means that the reading ended normally.
struct Reading {
  std::string calls;
  std::size_t events = 0;
  DecodeStats stats;
  int failure = 0;
};

Reading direct(const Case& c, std::size_t block, std::optional<std::size_t> fail_at = {}) {
  LogSink sink;
  Decoder decoder(options_for(c), sink);
  ByteSource source(std::make_unique<test::MemoryInput>(c.file, fail_at), block);
  Reading r;
  // A failure becomes a code here, so the calls logged before it can still be compared.
  r.failure = test::code_of([&] { decoder.run(source); });
  r.calls = sink.calls;
  r.events = sink.count;
  r.stats = decoder.stats();
  return r;
}

Reading behind(const Case& c, std::size_t block, std::optional<std::size_t> fail_at = {}) {
  LogSink sink;
  ByteSource source(std::make_unique<test::MemoryInput>(c.file, fail_at), block);
  Reading r;
  // The stats are assigned only when decode_behind returns. After a failure they keep their
  // initial values, so the read failure test compares calls and codes but not stats.
  r.failure = test::code_of([&] { r.stats = decode_behind(source, options_for(c), sink, {}); });
  r.calls = sink.calls;
  return r;
}

class DecodeBehind : public testing::TestWithParam<Case> {};

TEST_P(DecodeBehind, CallsTheSinkAsTheDecoderWouldInAnyBlock) {
  // A block of one byte splits every longer construct across blocks. The reference is run again
  // for each size, so the two are compared on the same blocks.
  for (const std::size_t block :
       {std::size_t{1}, std::size_t{130}, std::size_t{4096}, ByteSource::DefaultBlockSize}) {
    SCOPED_TRACE(block);
    const Reading want = direct(GetParam(), block);
    const Reading got = behind(GetParam(), block);
    EXPECT_EQ(got.failure, 0);
    // Compared with == inside EXPECT_TRUE, so that a mismatch does not print two very long logs.
    EXPECT_TRUE(got.calls == want.calls) << "the calls differ";
    EXPECT_EQ(fuzz::stats_difference(got.stats, want.stats), "");
  }
}

TEST_P(DecodeBehind, RaisesAReadFailureAfterTheEventsBeforeIt) {
  const std::size_t at = GetParam().file.size() / 2;
  const Reading want = direct(GetParam(), 4096, at);
  const Reading got = behind(GetParam(), 4096, at);
  // A reading that ends at a 1Ah before the failure never meets it.
  const bool meets = GetParam().file.find('\x1A') > at;
  // With no 1Ah in the file, find gives npos, which is greater than any position, so the failure
  // is expected. In the case whose 1Ah is at offset 5, the reading ends long before the middle and
  // neither side fails.
  EXPECT_EQ(want.failure != 0, meets);
  EXPECT_EQ(got.failure, want.failure);
  EXPECT_TRUE(got.calls == want.calls) << "the calls before the failure differ";
}

TEST_P(DecodeBehind, ASinkThatFailsStopsTheDecoding) {
  // Counted with the same block size as the runs below, so that the first, middle and last indexes
  // each name a call that is really made. The exception must reach the caller with its own type.
  const std::size_t events = direct(GetParam(), 4096).events;
  for (const std::size_t nth : {std::size_t{0}, events / 2, events - 1}) {
    LogSink sink;
    sink.fail_at = nth;
    ByteSource source(std::make_unique<test::MemoryInput>(GetParam().file), 4096);
    EXPECT_THROW(decode_behind(source, options_for(GetParam()), sink, {}), std::runtime_error);
  }
}

INSTANTIATE_TEST_SUITE_P(Readings, DecodeBehind, testing::ValuesIn(cases()), test::case_name<Case>);

}  // namespace
}  // namespace kestra
