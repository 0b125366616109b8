// Input read ahead: the stream delivers the bytes, the end and the failure
// it delivers reading in place, and reads no more of the file than that.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "platform/channels.h"
#include "platform/read_ahead.h"
#include "platform/streams.h"
#include "support/failure_code.h"
#include "support/memory_files.h"
#include "support/temp_dir.h"

namespace kestra {
namespace {

// An input that counts the bytes it gave.
class CountedInput final : public HostFile {
 public:
  CountedInput(std::string_view bytes, std::optional<std::size_t> fail_at, std::size_t& given)
      : inner_(bytes, fail_at), given_(given) {}
  IoResult read(std::span<std::uint8_t> into) override {
    const IoResult r = inner_.read(into);
    given_ += r.bytes;
    return r;
  }
  IoResult write(std::span<const std::uint8_t>) override { return {0, EBADF}; }
  int truncate(std::uint64_t) override { return EBADF; }
  int status(FileStatus& out) override { return inner_.status(out); }
  int close() override { return 0; }

 private:
  test::MemoryInput inner_;
  std::size_t& given_;
};

struct Delivered {
  std::string bytes;  // read_char's, the end markers it gives included
  int failure = 0;
  std::size_t given = 0;  // bytes the file gave
  bool operator==(const Delivered&) const = default;
};

Delivered deliver(const std::string& file, std::optional<std::size_t> fail_at, std::size_t block,
                  ReadAhead* ahead) {
  Delivered d;
  d.failure = test::code_of([&] {
    InputStream in(std::make_unique<CountedInput>(file, fail_at, d.given), block, ahead);
    // By runs, as the converters take them, and a byte at a time at the end.
    for (int turn = 0; !in.at_end(); ++turn) {
      const std::span<const std::uint8_t> run = in.available();
      const std::size_t n = turn % 2 == 0 ? run.size() : 1;
      d.bytes.append(reinterpret_cast<const char*>(run.data()), n);
      in.consume(n);
    }
    d.bytes += static_cast<char>(in.read_char());
    d.bytes += static_cast<char>(in.read_char());
  });
  return d;
}

TEST(ReadAhead, DeliversWhatReadingInPlaceDelivers) {
  constexpr std::size_t Block = 4 * RecordSize;
  std::mt19937 random(7);
  std::string text;
  for (std::size_t i = 0; i < 9 * Block; ++i) text += static_cast<char>('a' + random() % 26);
  std::string marked = text;
  marked[2 * Block + 5] = 0x1A;  // the data end inside the third block
  struct Case {
    const char* what;
    std::string file;
    std::optional<std::size_t> fail_at;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"less than a block", text.substr(0, Block - 1), {}},
      {"one block exactly", text.substr(0, Block), {}},
      {"a block and a byte", text.substr(0, Block + 1), {}},
      {"many blocks and part of one", text.substr(0, 7 * Block + 300), {}},
      {"an end marker in a later block", marked, {}},
      {"a failure in the first block", text, Block / 2},
      {"a failure at a block's start", text, 3 * Block},
      {"a failure inside a later block", text, 5 * Block + RecordSize + 7},
      {"a failure in the record of an end marker", marked, 2 * Block + 9},
      {"a failure in the record after an end marker", marked, 2 * Block + RecordSize + 9},
  };
  // One thread for all the files, as a worker has.
  ReadAhead ahead;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Delivered in_place = deliver(c.file, c.fail_at, Block, nullptr);
    const Delivered read_ahead = deliver(c.file, c.fail_at, Block, &ahead);
    EXPECT_EQ(read_ahead.failure, in_place.failure);
    EXPECT_EQ(read_ahead.given, in_place.given);
    EXPECT_TRUE(read_ahead.bytes == in_place.bytes);
  }
}

// A stream closed, or given up, while its next block is being read.
TEST(ReadAhead, AStreamLeftHalfWayWaitsForItsRead) {
  const std::string file(64 * RecordSize, 'x');
  ReadAhead ahead;
  std::size_t given = 0;
  for (const bool closed : {true, false}) {
    InputStream in(std::make_unique<CountedInput>(file, std::nullopt, given), 2 * RecordSize, &ahead);
    EXPECT_EQ(in.read_char(), 'x');
    if (closed) in.close();
  }
  std::string last;
  std::size_t again = 0;
  InputStream in(std::make_unique<CountedInput>(file, std::nullopt, again), 2 * RecordSize, &ahead);
  while (!in.at_end()) last += static_cast<char>(in.read_char());
  EXPECT_EQ(last, file);
}

// Channels read an input ahead only from its third block: the first is
// read at the open, and the second when it is asked for, showing the file
// as it is by then (it may have changed while a question waited).
TEST(ReadAhead, AChannelReadsAheadFromItsThirdBlock) {
  constexpr std::size_t Block = 4 * RecordSize;
  std::string text;
  for (std::size_t i = 0; text.size() < 9 * Block; ++i) text += "line " + std::to_string(i) + "\r\n";
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } changes[] = {
      {"unchanged", [](const std::string&) {}},
      {"shortened", [](const std::string& path) { std::filesystem::resize_file(path, Block + 300); }},
      {"emptied", [](const std::string& path) { std::filesystem::resize_file(path, 0); }},
      {"lengthened",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::app) << std::string(3 * Block, 'z');
       }},
  };
  ReadAhead ahead;
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    const auto deliver = [&](ReadAhead* through) {
      test::TempDir dir;
      dir.write_file("in.txt", text);
      PosixFs fs;
      Channels channels(fs, Drives(), Block);
      channels.read_ahead_with(through);
      channels.open_input(InputChannel, dir / "in.txt");
      // A second input at the same time reads in place: one read ahead
      // serves one input.
      channels.open_input(3, dir / "in.txt");
      c.change(dir / "in.txt");
      std::string got;
      while (!channels.at_end(InputChannel)) got += channels.read_char(InputChannel);
      std::string other;
      while (!channels.at_end(3)) other += channels.read_char(3);
      EXPECT_EQ(other, got);
      return got;
    };
    const std::string in_place = deliver(nullptr);
    EXPECT_EQ(deliver(&ahead), in_place);
  }
}

// A read with a byte sought finds its first; without, `found` is the count
// read, whatever the bytes hold.
TEST(ReadAhead, FindsTheByteSoughtOrNone) {
  const std::string file = std::string(300, 'a') + "\x1A" + std::string(50, 'b');
  ReadAhead ahead;
  for (const bool seek : {true, false}) {
    test::MemoryInput input(file);
    std::string into(1000, '\0');
    const std::span<std::uint8_t> span{reinterpret_cast<std::uint8_t*>(into.data()), into.size()};
    if (seek) ahead.start(input, span, 0x1A);
    else ahead.start(input, span);
    std::size_t found = 0;
    const IoResult r = ahead.finish(found);
    EXPECT_EQ(r.bytes, file.size());
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(found, seek ? 300u : file.size());
    EXPECT_TRUE(into.substr(0, r.bytes) == file);
  }
}

}  // namespace
}  // namespace kestra
