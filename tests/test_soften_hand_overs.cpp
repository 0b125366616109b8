// The marks of the conversion to WordStar against the output's block
// hand-overs: a mark comes after every write of the bytes before it in the
// rules' order, so after each hand-over those writes caused, and before
// the next piece's writes cause another. The screen shows a mark only once
// the bytes it stands for are handed over (and, written behind, held until
// they are known written), so a mark a hand-over early or late shows
// progress the file has not made, or hides some it has.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "platform/mark_sink.h"
#include "platform/streams.h"
#include "platform/write_watch.h"
#include "support/memory_files.h"
#include "support/reference_models.h"
#include "to_wordstar/soften.h"

namespace kestra {
namespace {

constexpr char HandOver = '|';

// Every mark and hand-over in one log, as they come. With a window, marks
// are stored there without a call and taken, as the Ui takes them, at the
// sink's next call and at each hand-over.
class LoggingSink final : public MarkSink, public WriteWatch {
 public:
  explicit LoggingSink(std::size_t window) : window_size_(window) { open(); }
  void print_text(std::string_view text) override {
    take();
    log.append(text);
  }
  void print_line(std::string_view text) override {
    take();
    log.append(text);
    log.push_back('\n');
  }
  void handed_over() override {
    take();
    log.push_back(HandOver);
  }
  void written() override {}
  void lost() override {}
  void finish() { take(); }

  std::string log;

 private:
  void open() {
    window_ = room_;
    window_end_ = room_ + window_size_;
  }
  void take() {
    log.append(reinterpret_cast<const char*>(room_), static_cast<std::size_t>(window_ - room_));
    open();
  }
  std::size_t window_size_;
  char8_t room_[64] = {};
};

// Text with every kind of line: paragraphs, blank, indented and dot lines,
// lines of 255 bytes and longer, trailing spaces, lone CRs and LFs, 0x00
// bytes, bytes from 80h.
std::string text_of(std::size_t n, unsigned seed) {
  static const std::string Alphabet = "abcdefghijklmnopqrstuvwxyz    .\t\x8D\xE9\x82";
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    const unsigned kind = rng() % 16;
    const std::size_t length = kind == 0 ? 250 + rng() % 520 : kind == 1 ? 0 : rng() % 80;
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned pick = rng() % 300;
      s.push_back(pick == 0 ? '\n' : pick == 1 ? '\0' : pick == 2 ? '\r' : Alphabet[pick % Alphabet.size()]);
    }
    s += kind == 2 ? "\r" : kind == 3 ? "\n" : kind == 4 ? "  \r\n" : "\r\n";
  }
  return s;
}

// The log the rules give with blocks of `block` bytes: a block is handed
// over at the first write that goes past it, so a mark after `at` bytes
// comes after (at - 1) / block of them. The hand-overs of the close, after
// the last mark, are not part of it.
std::string rules_log(const test::ByTheRules& rules, std::size_t block) {
  std::string log;
  std::size_t handed = 0;
  for (std::size_t i = 0; i < rules.marks.size(); ++i) {
    const std::size_t at = rules.marked_at[i];
    for (const std::size_t due = at == 0 ? 0 : (at - 1) / block; handed < due; ++handed)
      log.push_back(HandOver);
    log.push_back(rules.marks[i]);
  }
  return log;
}

std::string without_close(std::string log) {
  log.erase(log.find_last_not_of(HandOver) + 1);
  return log;
}

TEST(SoftenHandOvers, EachMarkComesBetweenTheHandOversOfItsBytes) {
  struct Form {
    const char* name;
    SoftenOptions options;
  };
  const Form Forms[] = {
      {"classic", {}},
      {"lf ends line", {.lf_ends_line = true}},
      {"extended", {.extended_characters = true}},
      {"extended, lf ends line", {.lf_ends_line = true, .extended_characters = true}},
  };
  for (const Form& form : Forms) {
    for (const unsigned seed : {1u, 2u, 3u}) {
      const std::string input = text_of(6000, seed);
      const test::ByTheRules rules = test::soften_by_the_rules(input, form.options);
      for (const std::size_t block : {128u, 256u, 384u, 1024u}) {
        for (const std::size_t window : {0u, 1u, 7u, 64u}) {
          SCOPED_TRACE(::testing::Message() << form.name << ", seed " << seed << ", block "
                                            << block << ", window " << window);
          std::string file;
          LoggingSink sink(window);
          InputStream in(std::make_unique<test::MemoryInput>(input), block);
          OutputStream out(std::make_unique<test::MemoryOutput>(file), block);
          out.watch_writes(&sink);
          soften_file(in, out, form.options, sink);
          out.close();
          sink.finish();
          ASSERT_EQ(file.substr(0, rules.written.size()), rules.written);
          ASSERT_EQ(without_close(sink.log), rules_log(rules, block));
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestra
