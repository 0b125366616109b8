// Output written behind the conversion: the blocks change hands instead of
// being copied, the thread comes only for a file of more than one block,
// and what reaches the file, or stays there after a failure, is what
// writes made in place leave.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure.h"
#include "platform/streams.h"
#include "platform/write_behind.h"

namespace kestra {
namespace {

// A file in memory that fills up at `capacity`, and remembers where the
// bytes of each write lay.
class SinkFile final : public HostFile {
 public:
  SinkFile(std::string& content, std::optional<std::size_t> capacity,
           std::vector<const std::uint8_t*>* seen = nullptr)
      : content_(content), capacity_(capacity), seen_(seen) {}
  IoResult read(std::span<std::uint8_t>) override { return {0, EBADF}; }
  IoResult write(std::span<const std::uint8_t> bytes) override {
    if (seen_ != nullptr) seen_->push_back(bytes.data());
    std::size_t n = bytes.size();
    if (capacity_) n = std::min(n, *capacity_ - std::min(*capacity_, content_.size()));
    content_.append(reinterpret_cast<const char*>(bytes.data()), n);
    return {n, n == bytes.size() ? 0 : ENOSPC};
  }
  int truncate(std::uint64_t length) override {
    if (length < content_.size()) content_.resize(length);
    return 0;
  }
  int status(FileStatus& out) override {
    out = FileStatus{};
    out.kind = FileKind::regular;
    return 0;
  }
  int close() override { return 0; }

 private:
  std::string& content_;
  const std::optional<std::size_t> capacity_;
  std::vector<const std::uint8_t*>* const seen_;
};

// Texts, single bytes and windows of every length, some of them past the
// end of the block, so that windows reach over into the next buffer.
void write_some(OutputStream& out, unsigned seed) {
  std::mt19937 random(seed);
  for (int step = 0; step < 400; ++step) {
    const char fill = static_cast<char>('a' + random() % 26);
    switch (random() % 4) {
      case 0:
        out.write_text(std::string(random() % 700, fill));
        break;
      case 1:
        out.write_byte(static_cast<std::uint8_t>(fill));
        break;
      case 2:
        out.write_line(std::string(random() % 40, fill));
        break;
      default: {
        const std::size_t n = random() % (OutputStream::WindowSize + 1);
        std::uint8_t* w = out.window();
        std::memset(w, fill, n);
        out.commit(w + n);
      }
    }
  }
}

struct Written {
  std::string file;
  int failure = 0;
};

enum class Way { in_place, queued, at_the_block };

Written write_through(Way way, std::size_t block, std::optional<std::size_t> capacity,
                      OutputForm form, unsigned seed) {
  Written w;
  const WriteBehindPace pace =
      way == Way::at_the_block ? WriteBehindPace::at_the_block(block) : WriteBehindPace::queued();
  WriteBehind writer(pace);
  std::unique_ptr<HostFile> file = std::make_unique<SinkFile>(w.file, capacity);
  if (way != Way::in_place) file = writer.wrap(std::move(file));
  try {
    OutputStream out(std::move(file), block, form);
    write_some(out, seed);
    out.close();
  } catch (const Failure& f) {
    w.failure = f.code();
  }
  return w;
}

TEST(WriteBehind, LeavesWhatWritingInPlaceLeaves) {
  for (const std::size_t block : {std::size_t{128}, std::size_t{384}, std::size_t{16384}}) {
    for (const OutputForm form : {OutputForm::records, OutputForm::text}) {
      for (const unsigned seed : {1u, 2u}) {
        const std::size_t whole = write_through(Way::in_place, block, {}, form, seed).file.size();
        // The disk full at the start, in the first blocks, halfway, in the
        // last block and at the very last byte.
        const std::optional<std::size_t> capacities[] = {
            std::nullopt, 0, 100, 1000, whole / 2, whole - block / 2, whole - 1};
        for (const auto& capacity : capacities) {
          SCOPED_TRACE(testing::Message() << "block " << block << ", capacity "
                                          << (capacity ? std::to_string(*capacity) : "none")
                                          << ", text " << (form == OutputForm::text)
                                          << ", seed " << seed);
          const Written in_place = write_through(Way::in_place, block, capacity, form, seed);
          EXPECT_EQ(in_place.failure != 0, capacity.has_value());
          for (const Way way : {Way::queued, Way::at_the_block}) {
            const Written behind = write_through(way, block, capacity, form, seed);
            EXPECT_EQ(behind.failure, in_place.failure);
            EXPECT_EQ(behind.file.size(), in_place.file.size());
            EXPECT_TRUE(behind.file == in_place.file);
          }
        }
      }
    }
  }
}

// A block goes to the file as it is; the caller gets another buffer, at
// least as large, to fill next.
TEST(WriteBehind, TakesTheBlockItselfAndGivesAnotherBack) {
  std::string content;
  std::vector<const std::uint8_t*> seen;
  WriteBehind writer;
  std::unique_ptr<HostFile> file = writer.wrap(std::make_unique<SinkFile>(content, std::nullopt, &seen));
  std::vector<const char8_t*> given;
  OutputBlock block{std::make_unique<char8_t[]>(1000), 1000};
  for (int i = 0; i < 5; ++i) {
    std::memset(block.bytes.get(), '0' + i, block.capacity);
    given.push_back(block.bytes.get());
    ASSERT_EQ(file->write_block(block, 600).error, 0);
    ASSERT_GE(block.capacity, 1000u);
    EXPECT_NE(block.bytes.get(), given.back());
  }
  ASSERT_EQ(file->close(), 0);
  ASSERT_EQ(seen.size(), given.size());
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(static_cast<const void*>(seen[i]), static_cast<const void*>(given[i]));
  EXPECT_EQ(content, std::string(600, '0') + std::string(600, '1') + std::string(600, '2') +
                         std::string(600, '3') + std::string(600, '4'));
}

// A file written behind and then read again (the spool of --utf8) is had
// back once its writes are made, with the first failure among them.
TEST(WriteBehind, GivesTheFileBackWithEveryWriteMade) {
  const struct {
    std::optional<std::size_t> capacity;
    int error;
  } cases[] = {{std::nullopt, 0}, {4500, ENOSPC}, {999, ENOSPC}, {0, ENOSPC}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.capacity ? *k.capacity : 0);
    std::string content;
    WriteBehind writer;
    auto* const inner = new SinkFile(content, k.capacity);
    std::unique_ptr<HostFile> file = writer.wrap(std::unique_ptr<HostFile>(inner));
    OutputBlock block{std::make_unique<char8_t[]>(1000), 1000};
    for (int i = 0; i < 5; ++i) {
      std::memset(block.bytes.get(), 'a' + i, block.capacity);
      if (file->write_block(block, 1000).error != 0) break;
    }
    int error = -1;
    std::unique_ptr<HostFile> back = writer.unwrap(std::move(file), error);
    EXPECT_EQ(back.get(), inner);
    EXPECT_EQ(error, k.error);
    // All of it, or the whole records that a failed write leaves.
    EXPECT_EQ(content.size(), k.capacity ? *k.capacity / RecordSize * RecordSize : 5000);
  }
}

std::size_t threads_of_this_process() {
  std::size_t n = 0;
  DIR* const d = ::opendir("/proc/self/task");
  if (d == nullptr) return 0;
  while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
  ::closedir(d);
  return n;
}

// A thread that was joined can stay listed for a moment (the system takes
// it away a little after the join returns), so the count is read until it
// has stopped falling.
std::size_t settled_thread_count() {
  std::size_t n = threads_of_this_process();
  for (int quiet = 0, tries = 0; quiet < 20 && tries < 2000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::size_t m = threads_of_this_process();
    if (m < n) {
      n = m;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return n;
}

// A file that fits in one block is written by the caller, without a
// thread; the second block of a file brings the thread.
TEST(WriteBehind, AThreadOnlyForAFileOfMoreThanOneBlock) {
  constexpr std::size_t Block = 4096;
  const struct {
    std::size_t bytes;
    bool thread;
  } cases[] = {{0, false}, {100, false}, {Block - 1, false}, {Block, true}, {5 * Block, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bytes);
    for (const WriteBehindPace pace : {WriteBehindPace::queued(), WriteBehindPace::at_the_block(Block)}) {
      const std::size_t before = settled_thread_count();
      ASSERT_GT(before, 0u);
      WriteBehind writer(pace);
      for (int file = 0; file < 3; ++file) {
        std::string content;
        OutputStream out(writer.wrap(std::make_unique<SinkFile>(content, std::nullopt)), Block);
        out.write_text(std::string(k.bytes, 'x'));
        out.close();
        EXPECT_EQ(content.size(), (k.bytes / RecordSize + 1) * RecordSize);
        EXPECT_EQ(content.substr(0, k.bytes), std::string(k.bytes, 'x'));
      }
      EXPECT_EQ(settled_thread_count(), before + (k.thread ? 1 : 0));
    }
  }
}

}  // namespace
}  // namespace kestra
