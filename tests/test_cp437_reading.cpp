// to-wordstar --utf8's reading of its input as code page 437 while it is
// converted, decoded straight into each read, the source read ahead on a
// thread of its own: the same bytes as the decoder gives over the whole
// input however it is read, and at a problem or a failed read the bytes
// before it, then the failure.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "batch/cp437_reading.h"
#include "batch/utf8.h"
#include "support/memory_files.h"

namespace kestra {
namespace {

// UTF-8 text of about n bytes, with a character beyond ASCII that code
// page 437 has in every few words, split across every block edge.
std::string utf8_text(std::size_t n, unsigned seed) {
  static const char* const Pieces[] = {"word ", "caf\u00e9 ", "\u2502 ", "na\u00efve ", "\r\n",
                                       "\n",    "\u00bd ",    "x",       "\u2591\u2591 "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += Pieces[rng() % std::size(Pieces)];
  return s;
}

// What the decoder makes of the whole input in one feed; with triples, and
// the end that follows them.
std::string decoded_whole(const std::string& input, bool triples = false) {
  std::string out;
  Utf8ToCp437 decoder(triples);
  EXPECT_TRUE(decoder.feed({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()}, out));
  EXPECT_TRUE(decoder.finish());
  std::uint8_t end[1];
  out.append(reinterpret_cast<const char*>(end), decoder.end_of_text(end));
  return out;
}

struct Read {
  std::string bytes;
  int error = 0;
};

// Reads the whole input in pieces of `piece` bytes, to the end or the
// first failure.
Read read_all(HostFile& file, std::size_t piece) {
  Read r;
  std::vector<std::uint8_t> buffer(piece);
  for (;;) {
    const IoResult got = file.read(buffer);
    r.bytes.append(reinterpret_cast<const char*>(buffer.data()), got.bytes);
    if (got.error != 0) {
      r.error = got.error;
      return r;
    }
    if (got.bytes < piece) return r;
  }
}

// Each byte from 80h of the decoded text as 1Bh, itself, 1Ch.
std::string as_triples(const std::string& decoded) {
  std::string s;
  for (const char c : decoded) {
    if (static_cast<unsigned char>(c) >= 0x80) s += std::string{'\x1B', c, '\x1C'};
    else s += c;
  }
  return s;
}

TEST(Cp437Reading, GivesWhatTheDecoderGivesHoweverItIsRead) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{3'000'000}}) {
    for (const bool triples : {false, true}) {
    const std::string input = utf8_text(size, static_cast<unsigned>(size));
    const std::string want = decoded_whole(input, triples);
    if (triples) {
      EXPECT_TRUE(want.substr(0, want.size() - 1) == as_triples(decoded_whole(input)));
    }
    // Pieces larger than a block of the source, about the room that the
    // decoding of a few bytes takes, and a byte at a time.
    for (const std::size_t piece : {std::size_t{256 * 1024}, std::size_t{64 * 1024}, std::size_t{1000},
                                    std::size_t{97}, std::size_t{1}}) {
    for (const bool ahead : {true, false}) {
      if (piece == 1 && size > 100'000) continue;
      SCOPED_TRACE(std::to_string(size) + " bytes read " + std::to_string(piece) + " at a time" +
                   (triples ? ", as triples" : "") + (ahead ? "" : ", without a thread"));
      Utf8Problem problem;
      Cp437Reading reading(std::make_unique<test::MemoryInput>(input), problem, triples, ahead);
      const Read r = read_all(reading, piece);
      EXPECT_EQ(r.error, 0);
      EXPECT_TRUE(r.bytes == want);
      // At the end it stays at the end.
      std::uint8_t byte = 0;
      EXPECT_EQ(reading.read({&byte, 1}).bytes, 0u);
      EXPECT_EQ(problem.line, 0u);
      EXPECT_EQ(reading.close(), 0);
    }
    }
    }
  }
}

TEST(Cp437Reading, StopsAtAProblemAfterTheBytesBeforeIt) {
  const std::string good = utf8_text(2'000'000, 7) + "\r\nlast line ";
  const struct {
    const char* what;
    std::string bad;
    Utf8Problem::Kind kind;
  } cases[] = {
      {"a character code page 437 lacks", "\u20ac and more", Utf8Problem::unmapped},
      {"bytes that are not UTF-8", "\xff and more", Utf8Problem::invalid},
      {"the input ends inside a character", "\xe2\x82", Utf8Problem::cut_short},
  };
  for (const auto& k : cases) {
    for (const bool triples : {false, true}) {
    for (const bool ahead : {true, false}) {
    SCOPED_TRACE(std::string(k.what) + (triples ? ", as triples" : "") + (ahead ? "" : ", without a thread"));
    const std::string input = good + k.bad;
    Utf8Problem want;
    {
      // The problem is told in characters, however they are written.
      std::string ignored;
      Utf8ToCp437 decoder;
      const bool fed = decoder.feed({reinterpret_cast<const std::uint8_t*>(input.data()), input.size()},
                                    ignored);
      EXPECT_FALSE(fed && decoder.finish());
      want = decoder.problem();
    }
    Utf8Problem problem;
    Cp437Reading reading(std::make_unique<test::MemoryInput>(input), problem, triples, ahead);
    const Read r = read_all(reading, 64 * 1024);
    EXPECT_EQ(r.error, EILSEQ);
    // No end follows the bytes before a problem.
    EXPECT_TRUE(r.bytes == (triples ? as_triples(decoded_whole(good)) : decoded_whole(good)));
    EXPECT_EQ(problem.kind, k.kind);
    EXPECT_EQ(problem.describe(), want.describe());
    std::uint8_t byte = 0;
    EXPECT_EQ(reading.read({&byte, 1}).error, EILSEQ);
    }
    }
  }
}

TEST(Cp437Reading, AFailedReadComesAfterTheBytesBeforeIt) {
  const std::string input = utf8_text(2'000'000, 3);
  // The failure in the first block, read here, and in a later one, read by
  // the thread.
  for (const std::size_t fail_at : {std::size_t{1000}, std::size_t{1'500'000}}) {
    SCOPED_TRACE(fail_at);
    Utf8Problem problem;
    Cp437Reading reading(std::make_unique<test::MemoryInput>(input, fail_at), problem);
    const Read r = read_all(reading, 64 * 1024);
    EXPECT_EQ(r.error, EIO);
    const std::string want = decoded_whole(input);
    EXPECT_LE(r.bytes.size(), want.size());
    EXPECT_TRUE(r.bytes == want.substr(0, r.bytes.size()));
    EXPECT_LT(r.bytes.size(), fail_at);
    EXPECT_EQ(problem.line, 0u);
  }
}

// A conversion that fails elsewhere leaves its input unread: the thread
// ends with it.
TEST(Cp437Reading, ClosedOrDestroyedBeforeTheEnd) {
  const std::string input = utf8_text(4'000'000, 5);
  for (const bool closed : {true, false}) {
    Utf8Problem problem;
    auto reading = std::make_unique<Cp437Reading>(std::make_unique<test::MemoryInput>(input), problem);
    std::vector<std::uint8_t> buffer(64 * 1024);
    EXPECT_EQ(reading->read(buffer).bytes, buffer.size());
    if (closed) {
      EXPECT_EQ(reading->close(), 0);
    }
    reading.reset();
  }
}

}  // namespace
}  // namespace kestra
