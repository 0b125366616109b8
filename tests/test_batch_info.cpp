// kestra info through the binary: a block (or a JSON line) for each file in
// the order given, standard input for "-", a file that cannot be read
// named on standard error while the others go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"
#include "support/ws5_fixtures.h"

namespace kestra::test {
namespace {

using namespace std::string_literals;

// "a\n\nb" gives "a", "" and "b". A final line end adds no empty entry, and an empty text gives no
// lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // Without a further '\n', end is npos and the count is larger than what is left; substr then
    // stops at the end of the text.
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(BatchInfo, NamesProjectWsAndARelease55Document) {
  TempDir dir;
  dir.write_file("PROJECT.WS", test_data("PROJECT.WS"));
  dir.write_file("LETTER.WS5", letter_55());
  // Run inside the directory, so that the files can be given by bare name and the expected lines
  // hold no temporary path.
  const BatchResult r = run_kestra({"info", "PROJECT.WS", "LETTER.WS5"}, in_directory(dir.path()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A blank line parts the two blocks. The first keeps its own last '\n' (gap + 1), so a search
  // ending in "\n" can match its last line; the second starts after the blank line (gap + 2).
  const std::size_t gap = r.out.find("\n\n");
  ASSERT_NE(gap, std::string::npos);
  const std::string project = r.out.substr(0, gap + 1), letter = r.out.substr(gap + 2);
  EXPECT_EQ(lines_of(project)[0], "PROJECT.WS: WordStar 3.x/4.x document, 55808 bytes");
  // The pattern runs from one line end to the next, so the line must hold exactly these counts in
  // this order, with nothing after them.
  EXPECT_NE(project.find("\n  dot commands: .pa 18, .sr 3, .uj 2, .he 1, .lh 1, .pn 1\n"),
            std::string::npos);
  EXPECT_NE(project.find("\n  convert: kestra from-wordstar --modern PROJECT.WS PROJECT.txt\n"),
            std::string::npos);
  EXPECT_EQ(lines_of(letter)[0],
            "LETTER.WS5: WordStar 5.5 document, printer driver HPLASER, 640 bytes");
  EXPECT_NE(letter.find("\n  header: release 5.5, printer driver HPLASER, style library at offset 512\n"),
            std::string::npos);
  EXPECT_NE(letter.find("\n  notes: 1 footnote, 1 endnote, 1 annotation; 1 comment; "
                        "1 paragraph number\n"),
            std::string::npos);
  EXPECT_NE(letter.find("\n  convert: kestra from-wordstar --modern LETTER.WS5 LETTER.txt\n"),
            std::string::npos)
      << letter;
  // The command it names reads the document well.
  const BatchResult converted = run_kestra(
      {"from-wordstar", "--utf8", "--strip-soft-returns", "LETTER.WS5", "-"}, in_directory(dir.path()));
  EXPECT_EQ(converted.status, 0);
  // One search covers the numbers of two notes and the accented letters in UTF-8.
  EXPECT_NE(converted.out.find("jumps over the lazy dog[1]. Café au lait[2]"), std::string::npos)
      << converted.out;
}

// In the order of the arguments, whatever fails between them; standard
// input once; one JSON object a line.
TEST(BatchInfo, EveryFileInOrderAndTheRestGoOnAfterOneThatCannotBeRead) {
  TempDir dir;
  dir.write_file("a.txt", "caf\x82\r\n");
  // 18 bytes: "Caf", the three bytes 1B 82 1C, nine of " au lait.", CR, LF and the 1A end marker.
  // The three bytes together are the one extended character expected below.
  dir.write_file("b.ws", "Caf\x1B\x82\x1C au lait.\r\n\x1A");
  const struct {
    bool json;
  } forms[] = {{false}, {true}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.json ? "json" : "text");
    std::vector<std::string> args = {"info"};
    if (form.json) args.push_back("--json");
    // The missing file and the directory stand between readable inputs, so going on is tested
    // after each failure.
    args.insert(args.end(), {"a.txt", "missing.ws", "-", ".", "b.ws"});
    BatchRunOptions options = from_pipe("na\xEFve\r\n");
    // Added to the options that already carry the pipe, so one run has both standard input and
    // relative names.
    options.directory = dir.path();
    const BatchResult r = run_kestra(args, options);
    // One unreadable file is enough for status 1, though three inputs are described in full.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestra: missing.ws: No such file or directory\nkestra: .: Is a directory\n");
    std::vector<std::string> firsts;
    if (form.json) {
      for (const std::string& line : lines_of(r.out)) {
        EXPECT_EQ(line.front(), '{');
        EXPECT_EQ(line.back(), '}');
        // Keeps what comes before the kind, as in {"file":"a.txt" with no closing brace. This
        // relies on "file" being the first key and "kind" the next.
        firsts.push_back(line.substr(0, line.find(",\"kind\"")));
      }
      EXPECT_EQ(firsts, (std::vector<std::string>{R"({"file":"a.txt")", R"({"file":"-")",
                                                  R"({"file":"b.ws")"}));
      EXPECT_NE(r.out.find(R"("kind":"ws4","description":"WordStar 3.x/4.x document")"),
                std::string::npos);
    } else {
      for (const std::string& line : lines_of(r.out))
        if (!line.empty() && line[0] != ' ') firsts.push_back(line);
      EXPECT_EQ(firsts, (std::vector<std::string>{
                            "a.txt: plain DOS text (code page 437), 6 bytes",
                            "-: plain DOS text (code page 437), 7 bytes",
                            "b.ws: WordStar 3.x/4.x document, 18 bytes"}));
      EXPECT_NE(r.out.find("\n  extended characters: 1\n"), std::string::npos);
    }
  }
}

TEST(BatchInfo, StatusesAndTheirMessages) {
  TempDir dir;
  dir.write_file("a.txt", "Text\r\n");
  const struct {
    std::vector<std::string> args;
    // Where a row leaves this empty, no directory is set, so the rows that redirect or close
    // standard output name their file by its full path. Writing to /dev/full fails for want of
    // space; without descriptor 1 the write fails as a bad descriptor.
    BatchRunOptions options;
    // 0 when all went well, 1 when reading or writing failed, 2 when the command line itself is
    // wrong.
    int status;
    std::string err;
  } cases[] = {
      {{"info", "a.txt"}, in_directory(dir.path()), 0, ""},
      {{"info"}, {}, 2, "kestra: info needs at least one FILE\n"},
      {{"info", "-", "-"}, {}, 2, "kestra: standard input (-) given twice\n"},
      {{"info", "--utf8", "a.txt"}, {}, 2,
       "kestra: --utf8 is an option of to-wordstar and from-wordstar, not of info\n"},
      {{"info", dir / "a.txt"}, to_file("/dev/full"), 1, "kestra: standard output: No space left on device\n"},
      {{"info", dir / "a.txt"}, without({1}), 1, "kestra: standard output: Bad file descriptor\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.args));
    const BatchResult r = run_kestra(k.args, k.options);
    EXPECT_EQ(r.status, k.status);
    // Only the first line is compared, so more may follow the message. When err is empty, find
    // gives npos, npos + 1 wraps to 0, and the result is the empty string the first row expects.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), k.err);
  }
}

// kestra COMMAND --help is that command's help, --help alone the whole.
TEST(BatchInfo, EachCommandsHelpIsItsOwn) {
  const struct {
    std::vector<std::string> args;
    // May reach into the second line: the help of to-wordstar and the whole help share their first
    // line, and only the command named in the second tells them apart.
    std::string first_line;
  } cases[] = {
      {{"info", "--help"}, "usage: kestra info [--json] FILE...\n"},
      {{"info", "a", "-h"}, "usage: kestra info [--json] FILE...\n"},
      {{"to-wordstar", "--help"}, "usage: kestra to-wordstar [--lf] [--utf8] [OPTION]... [INPUT [OUTPUT]]\n"
                                  "       kestra to-wordstar "},
      {{"from-wordstar", "--help"}, "usage: kestra from-wordstar [FLAG]... [OPTION]... [INPUT [OUTPUT]]\n"
                                    "       kestra from-wordstar "},
      {{"--help"}, "usage: kestra to-wordstar [--lf] [--utf8] [OPTION]... [INPUT [OUTPUT]]\n"
                   "       kestra from-wordstar "},
  };
  for (const auto& k : cases) {
    const BatchResult r = run_kestra(k.args);
    // This holds for "info a -h" too, though the test makes no file "a": asking for help comes
    // before reading any input.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, k.first_line.size()), k.first_line) << testing::PrintToString(k.args);
  }
}

}  // namespace
}  // namespace kestra::test
