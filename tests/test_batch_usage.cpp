// What the command line says about its use: one synopsis, the same after a
// usage error, in --help, in the README and in the manual page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "batch/shown.h"
#include "batch/usage.h"
#include "support/batch_run.h"
#include "support/temp_dir.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;

std::string read_source(const char* name) {
  std::ifstream in(fs::path(KESTRA_SOURCE_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The words of some forms, with brackets and bars as words of their own,
// so that layout and line breaks do not count.
std::vector<std::string> words(std::string text) {
  std::string spaced;
  for (const char c : text) {
    if (c == '[' || c == ']' || c == '|') spaced += std::string(" ") + c + " ";
    else spaced += c;
  }
  std::istringstream in(spaced);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The synopsis without "usage:" and the line that points to --help.
std::vector<std::string> synopsis_words() {
  std::string text(usage_text());
  text = text.substr(0, text.find("Try "));
  text.erase(0, text.find("kestra"));
  return words(text);
}

// The README's synopsis: the indented block that begins with the first
// form.
std::vector<std::string> readme_words() {
  const std::string readme = read_source("README.md");
  std::size_t at = readme.find("\n    kestra to-wordstar");
  EXPECT_NE(at, std::string::npos);
  std::string block;
  while (at != std::string::npos && readme.compare(at, 5, "\n    ") == 0) {
    const std::size_t end = readme.find('\n', at + 1);
    block += readme.substr(at + 1, end - at - 1) + "\n";
    at = end;
  }
  return words(block);
}

// The manual page's synopsis, its roff requests taken away.
std::vector<std::string> manual_words() {
  const std::string page = read_source("docs/kestra.1");
  const std::size_t from = page.find(".SH SYNOPSIS\n");
  const std::size_t to = page.find(".SH", from + 1);
  EXPECT_NE(from, std::string::npos);
  std::istringstream lines(page.substr(from, to - from));
  std::string text;
  std::getline(lines, text);  // .SH SYNOPSIS
  text.clear();
  for (std::string line; std::getline(lines, line);) {
    if (line == ".br") continue;
    if (line.starts_with(".")) line.erase(0, line.find(' ') + 1);
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') continue;
      if (line[i] != '"') plain += line[i];
    }
    text += plain + "\n";
  }
  return words(text);
}

TEST(BatchUsage, OneSynopsisEverywhere) {
  const std::vector<std::string> synopsis = synopsis_words();
  ASSERT_GT(synopsis.size(), 20u);
  EXPECT_EQ(readme_words(), synopsis);
  EXPECT_EQ(manual_words(), synopsis);

  const BatchResult help = run_kestra({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with(std::string(usage_text().substr(0, usage_text().find("Try ")))))
      << help.out;
  const BatchResult wrong = run_kestra({"to-wordstar", "a", "b", "c"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err,
            "kestra: more than one INPUT and OUTPUT ('c'); for many files use --output-dir DIR\n" +
                std::string(usage_text()));
}

TEST(BatchUsage, VersionIsOnStandardOutput) {
  const BatchResult r = run_kestra({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("kestra ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.err, "");
}

// A text that never reached its reader is a failure, as for GNU tools.
TEST(BatchUsage, HelpOrVersionThatCannotBeWrittenIsAFailure) {
  for (const char* request : {"--help", "-h", "--version"}) {
    const BatchResult r = run_kestra({request}, to_file("/dev/full"));
    EXPECT_EQ(r.status, 1) << request;
    EXPECT_EQ(r.err, "kestra: standard output: No space left on device\n") << request;
  }
}

TEST(BatchUsage, WhatATerminalWouldObeyIsShownAsAQuestionMark) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"x\x1b]0;title\x07", "x?]0;title?"},
      {"tab\there\x7f", "tab?here?"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // C1 controls, as UTF-8 and as the raw bytes some terminals obey.
      {"a\xc2\x9b" "31mb", "a?31mb"},
      {"a\xc2\x85\xc2\x9f\xc2\xa0", "a??\xc2\xa0"},
      {"a\x9b" "31m", "a?31m"},
      // No characters: stray, overlong, surrogate, too large, cut short.
      {"\x80\xbf", "??"},
      {"\xc0\xaf\xc1\x9b", "????"},
      {"\xed\xa0\x80", "???"},
      {"\xf4\x90\x80\x80", "????"},
      {"end\xe2\x82", "end??"},
  };
  for (const auto& k : cases) EXPECT_EQ(shown_text(k.text), k.shown) << testing::PrintToString(k.text);
  EXPECT_EQ(shown_name("-", false), "standard input");
  EXPECT_EQ(shown_name("-", true), "standard output");
  EXPECT_EQ(shown_name("./-", true), "./-");
}

// An argument cannot set the terminal's title or colours through a usage
// error or the name of a file that failed.
TEST(BatchUsage, NoEscapeReachesStandardErrorFromAnArgument) {
  TempDir dir;
  const std::string title = "x\x1b]0;title\x07";
  const struct {
    std::vector<std::string> args;
    std::string err_start;
  } cases[] = {
      {{"to-wordstar", title}, "kestra: x?]0;title?: No such file or directory\n"},
      {{"to-wordstar", "a", "b", title}, "kestra: more than one INPUT"},
      {{title}, "kestra: unknown command 'x?]0;title?'\n"},
      {{"--\x1b[31m"}, "kestra: unknown option '--?[31m'\n"},
      {{"from-wordstar", "--\xc2\x9b" "31m", "a", "b"}, "kestra: unknown option '--?31m'\n"},
      {{"to-wordstar", "--jobs", "\x9b" "2J", "--output-dir", "d", "a"},
       "kestra: --jobs wants a whole number from 1 to 1024, not '?2J'\n"},
      {{"to-wordstar", dir / "in\x1b[2J\xff", dir / "out"},
       "kestra: " + dir / "in?[2J?" + ": No such file or directory\n"},
  };
  for (const auto& k : cases) {
    const BatchResult r = run_kestra(k.args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.substr(0, k.err_start.size()), k.err_start);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << testing::PrintToString(r.err);
    EXPECT_EQ(r.err.find('\x9b'), std::string::npos) << testing::PrintToString(r.err);
  }
}

}  // namespace
}  // namespace kestra::test
