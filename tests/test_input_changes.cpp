// An input file that another program shortens or lengthens while a channel
// reads it: the channel delivers what the file held when each block was
// read and then ends as at any end, so both converters finish cleanly with
// the output they give for that file as it was seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "from_wordstar/neuter.h"
#include "from_wordstar/neuter_steps.h"
#include "platform/channels.h"
#include "platform/failure.h"
#include "platform/host_fs.h"
#include "support/forwarding_fs.h"
#include "support/neuter_harness.h"
#include "support/temp_dir.h"
#include "to_wordstar/soften.h"

namespace kestra {
namespace {

using test::TempDir;

// A real file that calls `after_read` with the number of reads done so far
// after each of its reads.
class ChangingFile final : public test::ForwardingFile {
 public:
  ChangingFile(std::unique_ptr<HostFile> real, std::function<void(int)> after_read)
      : ForwardingFile(std::move(real)), after_read_(std::move(after_read)) {}
  IoResult read(std::span<std::uint8_t> into) override {
    const IoResult r = inner().read(into);
    after_read_(++reads_);
    return r;
  }

 private:
  std::function<void(int)> after_read_;
  int reads_ = 0;
};

std::string text_of(std::size_t n) {
  std::string s;
  for (int line = 0; s.size() < n; ++line) s += "Line " + std::to_string(line) + " of the text\r\n";
  s.resize(n);
  return s;
}

enum class Change { truncate_to, append };

struct Case {
  const char* what;
  std::size_t size;
  std::size_t block;
  int after_read;  // the change follows this read
  Change change;
  std::size_t amount;  // the new length, or how many bytes are appended
  std::size_t seen;    // how much of the changed file the channel delivers
};

constexpr std::size_t Mb = 1 << 20;

const Case cases[] = {
    {"shorter, after what was read", 1000, 128, 3, Change::truncate_to, 500, 500},
    {"shorter than what was read", 1000, 128, 3, Change::truncate_to, 200, 384},
    {"cut at a record's end", 1000, 128, 3, Change::truncate_to, 384, 384},
    {"cut inside a record", 1000, 128, 3, Change::truncate_to, 450, 450},
    {"emptied after the first read", 1000, 128, 1, Change::truncate_to, 0, 128},
    {"longer before the end was reached", 1000, 128, 2, Change::append, 300, 1300},
    {"longer before the short read", 1000, 128, 7, Change::append, 300, 1300},
    {"longer after the short read", 1000, 128, 8, Change::append, 300, 1000},
    {"large blocks, shorter", Mb, DefaultBlockSize, 1, Change::truncate_to, 300000, 300000},
    {"large blocks, longer", Mb, DefaultBlockSize, 1, Change::append, 100000, Mb + 100000},
    {"one block, longer", 5000, DefaultBlockSize, 1, Change::append, 100, 5000},
};

struct Result {
  std::string file;
  int failure = 0;
};

using Convert = std::function<void(InputStream&, OutputStream&)>;

// Converts dir/IN through a channel, running `after_read` after each read.
Result convert(const TempDir& dir, std::size_t block, const std::function<void(int)>& after_read,
               const Convert& run) {
  PosixFs fs;
  std::unique_ptr<HostFile> in_file, out_file;
  (void)fs.unlink(dir / "OUT");
  EXPECT_EQ(fs.open_read(dir / "IN", in_file), 0);
  EXPECT_EQ(fs.create(dir / "OUT", out_file), 0);
  Result r;
  try {
    InputStream in(std::make_unique<ChangingFile>(std::move(in_file), after_read), block);
    OutputStream out(std::move(out_file), block);
    run(in, out);
    out.close();
  } catch (const Failure& f) {
    r.failure = f.code();
  }
  r.file = dir.read_file("OUT");
  return r;
}

TEST(InputChanges, TheChannelEndsWithWhatItSawAndTheConvertersFinish) {
  NullSink marks;
  NeuterState state;
  const Convert converters[] = {
      [&](InputStream& in, OutputStream& out) { soften_file(in, out, marks); },
      [&](InputStream& in, OutputStream& out) {
        reset_for_file(state);
        neuter_file(in, out, test::options_from("SSI"), state, marks);
      },
  };
  for (const Case& c : cases) {
    for (const Convert& run : converters) {
      SCOPED_TRACE(c.what);
      TempDir dir;
      const std::string original = text_of(c.size);
      const std::string grown = original + text_of(c.change == Change::append ? c.amount : 0);
      const std::string seen = (c.change == Change::append ? grown : original).substr(0, c.seen);
      dir.write_file("IN", seen);
      const Result want = convert(
          dir, c.block, [](int) {}, run);
      ASSERT_EQ(want.failure, 0);

      dir.write_file("IN", original);
      const auto change = [&](int reads) {
        if (reads != c.after_read) return;
        if (c.change == Change::truncate_to) {
          std::filesystem::resize_file(dir / "IN", c.amount);
        } else {
          dir.write_file("IN", grown);  // the same bytes, and more after them
        }
      };
      const Result got = convert(dir, c.block, change, run);
      EXPECT_EQ(got.failure, 0);
      EXPECT_EQ(got.file.size() % RecordSize, 0u);
      EXPECT_EQ(got.file, want.file);
    }
  }
}

}  // namespace
}  // namespace kestra
