// The command line writes exactly the bytes the interactive program writes
// for the same file under the same answers: a mixed set of files (the real
// sample, generated WordStar documents and plain text, block-sized and
// awkward ones) converted both ways, interactively one after another in one
// cycle, and in one --output-dir run of the binary.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/program_run.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string read_sample(const char* name) {
  std::ifstream in(fs::path(KESTRA_SOURCE_DIR) / "tests/data" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string word(std::mt19937& rng) {
  static const char* const words[] = {"the",   "printer", "of",     "a",      "disk",
                                      "WordStar", "margin", "and",   "report", "letter",
                                      "to",    "page",    "chapter", "draft", "is"};
  return words[rng() % std::size(words)];
}

// What WordStar writes: soft returns inside paragraphs, bit 7 on word ends
// and soft spaces, dot commands, print codes; and the odd things that old
// files hold (stray CRs and LFs, nulls, a soft return without its LF, a
// line longer than any WordStar line).
std::string wordstar_document(std::uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  std::string s;
  const char* const dots[] = {".pa", ".he Chapter", ".op", ".PL 66", "..note", ".cw 12", ".mb 3"};
  while (s.size() < size) {
    const unsigned kind = rng() % 40;
    if (kind < 3) {
      s += dots[rng() % std::size(dots)];
      s += "\r\n";
      continue;
    }
    if (kind == 3) {
      s += std::string(300 + rng() % 200, 'x') + "\r\n";
      continue;
    }
    if (kind == 4) {
      const char odd[][4] = {"\r", "\n", "\x8dQ", "\x00", "\x9a", "\x0c", "\x8d\x8a", "\r\x8a"};
      const char* o = odd[rng() % std::size(odd)];
      s.append(o, o[0] == 0 ? 1 : std::char_traits<char>::length(o));
      continue;
    }
    const unsigned lines = 1 + rng() % 8;
    for (unsigned l = 0; l < lines; ++l) {
      std::string line = rng() % 6 == 0 ? "\t" : "";
      while (line.size() < 60) {
        std::string w = word(rng);
        const unsigned style = rng() % 30;
        if (style == 0) w = "\x02" + w + "\x02";
        if (style == 1) w = "\x13" + w + "\x13";
        if (style == 2) w = w + "\x1f";
        if (style == 3) w = w + "\x0f";
        if (rng() % 3 == 0) w.back() = static_cast<char>(w.back() | 0x80);
        line += w;
        line += rng() % 5 == 0 ? "\xa0" : " ";
      }
      s += line;
      s += l + 1 < lines ? "\x8d\n" : "\r\n";
    }
    if (rng() % 2 == 0) s += "\r\n";
  }
  s.push_back('\x1a');
  while (s.size() % 128 != 0) s.push_back('\x1a');
  return s;
}

// Text from other programs: paragraphs, blank and space-only lines,
// indented, tab and period lines, trailing spaces, long lines, lone CRs and
// LFs, nulls and bytes above 127; no end marker and a length that is no
// whole number of records.
std::string plain_text(std::uint32_t seed, std::size_t size) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    const unsigned kind = rng() % 50;
    std::string line;
    if (kind == 0) line = "   ";
    else if (kind == 1) line = "  indented " + word(rng);
    else if (kind == 2) line = "\tTabbed " + word(rng);
    else if (kind == 3) line = ".pa";
    else if (kind == 4) line = std::string(255 + rng() % 400, 'y');
    else if (kind == 5) line = "odd\rcr\n\nlf\n\rcr\0null\x82\xe9"s;
    else if (kind == 6) line = std::string(255, 'z');
    if (kind <= 6) {
      if (kind == 5) line.append("\0", 1);
      s += line + "\r\n";
      continue;
    }
    while (line.size() < 50 + rng() % 25) line += word(rng) + " ";
    if (rng() % 4 != 0) line.pop_back();
    s += line + (rng() % 9 == 0 ? "\r\n\r\n" : "\r\n");
  }
  s += "last line without a line end";
  return s;
}

struct Sample {
  const char* name;
  std::string bytes;
};

std::vector<Sample> corpus() {
  return {
      {"project.ws", read_sample("PROJECT.WS")},
      {"memo.ws", wordstar_document(7, 40'000)},
      {"book.ws", wordstar_document(8, 600'000)},  // more than two blocks
      {"notes.txt", plain_text(9, 30'000)},
      {"manual.txt", plain_text(10, 700'000)},
      {"empty.txt", ""},
      {"marker.txt", "\x1a" "after the end"},
      {"exact.txt", std::string(128, 'r')},
  };
}

// The interactive program converts every file of the corpus in one cycle
// from in/ to ia/; the binary from in/ to ba/ in one run.
void expect_same_bytes(const char* direction_key, const std::string& answers,
                       const std::vector<std::string>& flags) {
  ProgramRun run;
  const std::vector<Sample> files = corpus();
  std::string script = std::string(" ") + direction_key + answers;
  std::vector<std::string> args = flags;
  args.insert(args.begin() + 1, {"--output-dir", run.dir / "ba"});
  for (const Sample& f : files) {
    run.dir.write_file(std::string("in/") + f.name, f.bytes);
    script += std::string("in/") + f.name + "<enter>ia/" + f.name + "<enter>";
    args.push_back(run.dir / (std::string("in/") + f.name));
  }
  fs::create_directory(run.dir.path() / "ia");
  fs::create_directory(run.dir.path() / "ba");
  run.play(script);
  ASSERT_FALSE(run.outcome) << run.console.dump();
  const BatchResult batch = run_kestra(args);
  ASSERT_EQ(batch.status, 0) << batch.err;
  for (const Sample& f : files) {
    const std::string interactive = run.dir.read_file(std::string("ia/") + f.name);
    ASSERT_FALSE(interactive.empty()) << f.name;
    EXPECT_TRUE(run.dir.read_file(std::string("ba/") + f.name) == interactive)
        << f.name << " under " << testing::PrintToString(flags);
  }
  // The two-path form, through a pipe, of the biggest file.
  const BatchResult piped = run_kestra(
      [&] {
        std::vector<std::string> a = flags;
        a.insert(a.end(), {"-", "-"});
        return a;
      }(),
      from_pipe(files[2].bytes));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == run.dir.read_file(std::string("ia/") + files[2].name));
}

TEST(BatchIdentity, ToWordStarWritesTheInteractiveBytes) {
  expect_same_bytes("o", "", {"to-wordstar"});
}

TEST(BatchIdentity, FromWordStarWritesTheInteractiveBytesUnderEveryAnswer) {
  struct Answers {
    const char* keys;
    std::vector<std::string> flags;
  };
  const Answers all[] = {
      {"hrs", {}},
      {"hri", {"--identify-codes"}},
      {"hss", {"--strip-dot-commands"}},
      {"hsi", {"--strip-dot-commands", "--identify-codes"}},
      {"srs", {"--strip-soft-returns"}},
      {"sri", {"--strip-soft-returns", "--identify-codes"}},
      {"sss", {"--strip-soft-returns", "--strip-dot-commands"}},
      {"ssi", {"--strip-soft-returns", "--strip-dot-commands", "--identify-codes"}},
  };
  for (const Answers& a : all) {
    SCOPED_TRACE(a.keys);
    std::vector<std::string> flags = {"from-wordstar"};
    flags.insert(flags.end(), a.flags.begin(), a.flags.end());
    expect_same_bytes("w", a.keys, flags);
  }
}

}  // namespace
}  // namespace kestra::test
