// The names of outputs under --output-dir: the last extension replaced by
// a suffix, the suffix --markdown gives, and the mirror of a walked tree.
#include <gtest/gtest.h>

#include <string>

#include "batch/command.h"
#include "batch/output_names.h"

namespace kestra {
namespace {

// Tables of literal cases pin down the string rules that turn an input's path into its output's
// path. The first covers the suffix rule by itself, and the second covers how a parsed command
// line settles which suffix applies, if one does. The last two join directory, name and optional
// suffix, for a file named outright and for one found by walking a directory. The tests create no
// files, so a new rule needs only a new row.
TEST(BatchOutputNames, ASuffixReplacesTheLastExtensionOfTheLastName) {
  // A dot counts only in the last name and only after something other than dots: ".hidden" and
  // "..x" gain ".txt", while "a.b/c" keeps its directory whole. "trailing." has an empty
  // extension, which is replaced.
  const struct {
    std::string path, suffix, named;
  } cases[] = {
      {"ONE.WS", ".txt", "ONE.txt"},
      {"NOEXT", ".txt", "NOEXT.txt"},
      {"x.tar.gz", ".txt", "x.tar.txt"},
      {".hidden", ".txt", ".hidden.txt"},
      {".hidden.WS", ".txt", ".hidden.txt"},
      {"..x", ".txt", "..x.txt"},
      {"a.b/c", ".txt", "a.b/c.txt"},
      {"a.b/c.WS", ".md", "a.b/c.md"},
      {"sub/.d/A.WS", ".txt", "sub/.d/A.txt"},
      {"trailing.", ".txt", "trailing.txt"},
      {"ONE.txt", ".txt", "ONE.txt"},
      {"naïve.ws", ".tar.gz", "naïve.tar.gz"},
  };
  for (const auto& k : cases) EXPECT_EQ(with_suffix(k.path, k.suffix), k.named) << k.path;
}

TEST(BatchOutputNames, MarkdownNamesOutputsMdUnlessASuffixIsGiven) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> suffix;
  } cases[] = {
      {{"from-wordstar", "-t", "d", "a"}, std::nullopt},
      {{"from-wordstar", "--modern", "-t", "d", "a"}, std::nullopt},
      {{"from-wordstar", "--markdown", "-t", "d", "a"}, ".md"},
      {{"from-wordstar", "--markdown", "--suffix", ".markdown", "-t", "d", "a"}, ".markdown"},
      {{"to-wordstar", "--suffix=.WS", "-t", "d", "a"}, ".WS"},
  };
  for (const auto& k : cases) {
    // The result is a variant, so its alternative is asserted first: std::get would throw on
    // another one.
    const CommandLine line = parse_command_line(k.args);
    ASSERT_TRUE(std::holds_alternative<BatchCommand>(line)) << testing::PrintToString(k.args);
    EXPECT_EQ(output_suffix(std::get<BatchCommand>(line)), k.suffix) << testing::PrintToString(k.args);
  }
}

TEST(BatchOutputNames, AFileNamedGoesStraightIntoTheDirectory) {
  // The input's own directories are dropped, and a slash that ends dir is not doubled.
  const struct {
    std::string dir, input;
    std::optional<std::string> suffix;
    std::string output;
  } cases[] = {
      {"out", "A.WS", std::nullopt, "out/A.WS"},
      {"out/", "docs/A.WS", ".txt", "out/A.txt"},
      {"/abs/out", "/arch/sub/.hidden", ".txt", "/abs/out/.hidden.txt"},
      {"out", "-x", std::nullopt, "out/-x"},
  };
  for (const auto& k : cases) EXPECT_EQ(output_for_file(k.dir, k.input, k.suffix), k.output);
}

// As cp -r -t OUT: the named directory's own name is the top of the
// mirror, and "." and ".." put their files straight into OUT, never above.
TEST(BatchOutputNames, AWalkedTreeIsMirroredUnderTheNamedDirectorysName) {
  // The suffix touches the last name alone: "c.d/e" with ".md" becomes "c.d/e.md" below "a.b".
  const struct {
    std::string dir, named, relative;
    std::optional<std::string> suffix;
    std::string output;
  } cases[] = {
      {"OUT", "arch", "sub/A.WS", ".txt", "OUT/arch/sub/A.txt"},
      {"OUT", "arch/", "A.WS", std::nullopt, "OUT/arch/A.WS"},
      {"OUT/", "/home/me/old/arch//", "s/t/u/B", ".txt", "OUT/arch/s/t/u/B.txt"},
      {"OUT", "../arch", "A.WS", ".txt", "OUT/arch/A.txt"},
      {"OUT", ".", "sub/A.WS", ".txt", "OUT/sub/A.txt"},
      {"OUT", "./", "A.WS", std::nullopt, "OUT/A.WS"},
      {"OUT", "..", "A.WS", std::nullopt, "OUT/A.WS"},
      {"OUT", "arch/..", "A.WS", std::nullopt, "OUT/A.WS"},
      {"OUT", "/", "etc/A.WS", std::nullopt, "OUT/etc/A.WS"},
      {"OUT", "a.b", "c.d/e", ".md", "OUT/a.b/c.d/e.md"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(output_for_walked(k.dir, k.named, k.relative, k.suffix), k.output) << k.named;
  EXPECT_EQ(mirror_root("x/arch/"), "arch");
  // An empty root means that the mirror has no top directory.
  EXPECT_EQ(mirror_root("."), "");
}

}  // namespace
}  // namespace kestra
