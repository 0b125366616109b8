// A whole archive through the built binary: a tree walked with -r and
// mirrored under -t, outputs named with --suffix and dated with -p,
// existing outputs kept with -n, --dry-run touching nothing, the summary,
// and lists of names from --files-from.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "batch/summary.h"
#include "support/batch_run.h"
#include "support/temp_dir.h"
#include "support/tiny_mount.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;

// Every path below `dir`, directories with a "/" after them, in order.
std::vector<std::string> tree_of(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_directory() && !entry.is_symlink()) name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

timespec modified(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

void set_modified(const std::string& path, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// What the two-path form writes for one file: the reference for a run of
// many.
std::string converted(const std::vector<std::string>& command, const std::string& input) {
  std::vector<std::string> args = command;
  args.insert(args.end(), {input, "-"});
  const BatchResult r = run_kestra(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

const std::string WordStar = "A line of a paragraph\x8d\nand its end\r\n.pa\r\nNext\r\n\x1a";

// arch/ with three levels of directories, each with a document.
void make_archive(const TempDir& dir) {
  dir.write_file("arch/ONE.WS", WordStar);
  dir.write_file("arch/sub/TWO.WS", "Two\x8d\nlines\r\n\x1a");
  dir.write_file("arch/sub/deeper/THREE.DOC", "x\x02y\r\n\x1a");
  dir.write_file("arch/sub/deeper/NOEXT", "no extension\r\n\x1a");
}

TEST(BatchArchive, ATreeIsMirroredWithSuffixesAndDates) {
  TempDir dir;
  make_archive(dir);
  // Dates of 1987 and 1990, to the nanosecond; and a directory reached
  // by a link, which is not followed.
  set_modified(dir / "arch/ONE.WS", 544'000'000, 123'456'789);
  set_modified(dir / "arch/sub/TWO.WS", 544'100'000, 0);
  set_modified(dir / "arch/sub/deeper/THREE.DOC", 640'000'000, 999'999'999);
  set_modified(dir / "arch/sub/deeper/NOEXT", 640'000'001, 1);
  fs::create_directory_symlink(dir / "arch/sub", dir.path() / "arch/link");
  const BatchResult r = run_kestra(
      {"from-wordstar", "-r", "-p", "-s", "--suffix", ".txt", "-t", dir / "out", dir / "arch"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kestra: " + dir / "arch/link" + ": a link to a directory, not followed\n");
  EXPECT_EQ(tree_of(dir.path() / "out"),
            (std::vector<std::string>{"arch/", "arch/ONE.txt", "arch/sub/", "arch/sub/TWO.txt",
                                      "arch/sub/deeper/", "arch/sub/deeper/NOEXT.txt",
                                      "arch/sub/deeper/THREE.txt"}));
  const struct {
    const char* input;
    const char* output;
  } files[] = {
      {"arch/ONE.WS", "out/arch/ONE.txt"},
      {"arch/sub/TWO.WS", "out/arch/sub/TWO.txt"},
      {"arch/sub/deeper/THREE.DOC", "out/arch/sub/deeper/THREE.txt"},
      {"arch/sub/deeper/NOEXT", "out/arch/sub/deeper/NOEXT.txt"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.output);
    EXPECT_EQ(dir.read_file(f.output), converted({"from-wordstar", "-s"}, dir / f.input));
    const timespec in = modified(dir / f.input), out = modified(dir / f.output);
    EXPECT_EQ(out.tv_sec, in.tv_sec);
    EXPECT_EQ(out.tv_nsec, in.tv_nsec);
  }
  // Without -p an output is dated when it is written; "." mirrors into
  // the directory itself.
  const BatchResult plain = run_kestra({"from-wordstar", "-r", "-t", dir / "now", "."},
                                       in_directory(dir / "arch/sub"));
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(tree_of(dir.path() / "now"),
            (std::vector<std::string>{"TWO.WS", "deeper/", "deeper/NOEXT", "deeper/THREE.DOC"}));
  EXPECT_GT(modified(dir / "now/TWO.WS").tv_sec, 1'000'000'000);
}

// The outputs of an earlier run, mirrored inside the tree, are not
// converted again by the next.
TEST(BatchArchive, OutputsInsideTheTreeAreNotWalkedAgain) {
  TempDir dir;
  make_archive(dir);
  const std::vector<std::string> args = {"from-wordstar", "-rq", "-t", dir / "arch/txt", dir / "arch"};
  ASSERT_EQ(run_kestra(args).status, 0);
  const std::vector<std::string> first = tree_of(dir.path() / "arch/txt");
  const BatchResult again = run_kestra({"from-wordstar", "-r", "-t", dir / "arch/txt", dir / "arch"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "kestra: " + dir / "arch/txt" + ": the output directory, not walked\n");
  EXPECT_EQ(tree_of(dir.path() / "arch/txt"), first);
}

// Directories among the inputs without -r are refused by name; files in
// them are found with -r, beside files named on their own.
TEST(BatchArchive, ADirectoryWithoutRecursiveIsRefusedAndTheOthersGoOn) {
  TempDir dir;
  make_archive(dir);
  const BatchResult r =
      run_kestra({"from-wordstar", "-t", dir / "out", dir / "arch", dir / "arch/ONE.WS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestra: " + dir / "arch" + ": Is a directory\n");
  EXPECT_EQ(tree_of(dir.path() / "out"), std::vector<std::string>{"ONE.WS"});
  // A file named beside the tree it is in is converted twice over only
  // when the names differ.
  const BatchResult both =
      run_kestra({"from-wordstar", "-r", "-t", dir / "all", dir / "arch/sub", dir / "arch/ONE.WS"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(tree_of(dir.path() / "all"),
            (std::vector<std::string>{"ONE.WS", "sub/", "sub/TWO.WS", "sub/deeper/",
                                      "sub/deeper/NOEXT", "sub/deeper/THREE.DOC"}));
}

// -n: an output that exists is kept, said once, and counted as skipped;
// the status stays 0.
TEST(BatchArchive, NoClobberKeepsWhatExists) {
  TempDir dir;
  make_archive(dir);
  dir.write_file("out/arch/sub/TWO.WS", "kept");
  fs::create_directory(dir.path() / "out/arch/ONE.WS");  // kept too: never touched
  const BatchResult r = run_kestra({"from-wordstar", "-rn", "-t", dir / "out", dir / "arch"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sorted(lines_of(r.err)),
            (std::vector<std::string>{"kestra: " + dir / "out/arch/ONE.WS" + ": kept, it exists",
                                      "kestra: " + dir / "out/arch/sub/TWO.WS" + ": kept, it exists"}));
  EXPECT_EQ(dir.read_file("out/arch/sub/TWO.WS"), "kept");
  EXPECT_TRUE(fs::is_empty(dir.path() / "out/arch/ONE.WS"));
  EXPECT_EQ(dir.read_file("out/arch/sub/deeper/NOEXT"),
            converted({"from-wordstar"}, dir / "arch/sub/deeper/NOEXT"));
  // The two-path form too, and -q keeps it quiet.
  const BatchResult quiet =
      run_kestra({"from-wordstar", "-nq", dir / "arch/ONE.WS", dir / "out/arch/sub/TWO.WS"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(dir.read_file("out/arch/sub/TWO.WS"), "kept");
}

// --dry-run says what the run would do, file by file, on standard output,
// exits as the run would, and makes, writes and dates nothing.
TEST(BatchArchive, DryRunTouchesNothing) {
  TempDir dir;
  make_archive(dir);
  dir.write_file("x/ONE.WS", "another ONE.WS");
  dir.write_file("out/arch/sub/TWO.txt", "there");
  set_modified(dir / "out/arch/sub/TWO.txt", 544'000'000, 0);
  ASSERT_EQ(::mkfifo((dir / "arch/sub/pipe").c_str(), 0600), 0);
  const std::vector<std::string> before = tree_of(dir.path());
  const std::string out = dir / "out";
  const struct {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;
  } cases[] = {
      {{"from-wordstar", "--dry-run", "-r", "--suffix", ".txt", "-t", dir / "out", dir / "arch",
        dir / "x/ONE.WS", dir / "arch/ONE.WS", dir / "missing.WS"},
       1,
       {"convert " + dir / "arch/ONE.WS" + " -> " + out + "/arch/ONE.txt",
        "convert " + dir / "arch/sub/TWO.WS" + " -> " + out + "/arch/sub/TWO.txt",
        "convert " + dir / "arch/sub/deeper/NOEXT" + " -> " + out + "/arch/sub/deeper/NOEXT.txt",
        "convert " + dir / "arch/sub/deeper/THREE.DOC" + " -> " + out +
            "/arch/sub/deeper/THREE.txt",
        "refuse " + dir / "arch/sub/pipe" + ": not an ordinary file",
        "convert " + dir / "x/ONE.WS" + " -> " + out + "/ONE.txt",
        "refuse " + dir / "arch/ONE.WS" + " -> " + out + "/ONE.txt: also the output of " +
            dir / "x/ONE.WS",
        "refuse " + dir / "missing.WS" + " -> " + out + "/missing.txt: No such file or directory"}},
      {{"from-wordstar", "--dry-run", "-n", "-r", "--suffix", ".txt", "-t", dir / "out/arch/sub",
        dir / "arch/sub/TWO.WS", dir / "arch/ONE.WS"},
       0,
       {"skip " + dir / "arch/sub/TWO.WS" + " -> " + out + "/arch/sub/TWO.txt: kept, it exists",
        "convert " + dir / "arch/ONE.WS" + " -> " + out + "/arch/sub/ONE.txt"}},
      {{"to-wordstar", "--dry-run", dir / "arch/ONE.WS", dir / "out/arch/sub/TWO.txt"},
       0,
       {"convert " + dir / "arch/ONE.WS" + " -> " + out + "/arch/sub/TWO.txt"}},
      {{"to-wordstar", "--dry-run", dir / "arch/ONE.WS", dir / "arch/ONE.WS"},
       1,
       {"refuse " + dir / "arch/ONE.WS" + " -> " + dir / "arch/ONE.WS" + ": is one of the inputs"}},
      {{"to-wordstar", "--dry-run", dir / "arch/ONE.WS", dir / "nowhere/ONE.WS"},
       1,
       {"refuse " + dir / "arch/ONE.WS" + " -> " + dir / "nowhere/ONE.WS" +
        ": No such file or directory"}},
      {{"to-wordstar", "--dry-run", dir / "arch", "-"},
       1,
       {"refuse " + dir / "arch" + " -> standard output: Is a directory"}},
  };
  for (const auto& k : cases) {
    const BatchResult r = run_kestra(k.args);
    EXPECT_EQ(r.status, k.status) << testing::PrintToString(k.args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines_of(r.out), k.lines);
    EXPECT_EQ(tree_of(dir.path()), before);
  }
  EXPECT_EQ(dir.read_file("out/arch/sub/TWO.txt"), "there");
  EXPECT_EQ(modified(dir / "out/arch/sub/TWO.txt").tv_sec, 544'000'000);
}

// The summary comes at the end of a run of more than one file when asked
// for with -v (standard error is no terminal here), and never with -q or
// for one file.
TEST(BatchArchive, TheSummaryCountsFilesAndBytes) {
  TempDir dir;
  make_archive(dir);
  dir.write_file("out/ONE.WS", "kept");
  const std::vector<std::string> files = {dir / "arch/ONE.WS", dir / "arch/sub/TWO.WS",
                                          dir / "missing.WS", dir / "arch/sub/deeper/NOEXT"};
  std::vector<std::string> args = {"from-wordstar", "-vn", "-t", dir / "out"};
  args.insert(args.end(), files.begin(), files.end());
  const BatchResult r = run_kestra(args);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 3u) << r.err;
  const std::uint64_t in = fs::file_size(files[1]) + fs::file_size(files[3]);
  const std::uint64_t out = fs::file_size(dir / "out/TWO.WS") + fs::file_size(dir / "out/NOEXT");
  const std::string start = "kestra: 2 converted, 1 skipped, 1 failed; " + size_text(in) +
                            " in, " + size_text(out) + " out, ";
  EXPECT_TRUE(lines.back().starts_with(start) && lines.back().ends_with(" s"))
      << lines.back() << "\nwanted " << start;

  for (const std::vector<std::string>& quiet :
       {std::vector<std::string>{"from-wordstar", "-vq", "-t", dir / "q", files[0], files[1]},
        {"from-wordstar", "-v", "-t", dir / "one", files[0]},
        {"from-wordstar", "-t", dir / "plain", files[0], files[1]}}) {
    const BatchResult none = run_kestra(quiet);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.err, "") << testing::PrintToString(quiet);
  }
}

// find -print0 | kestra --files-from - -0: names with spaces and line
// ends in them; and a list of lines from a file.
TEST(BatchArchive, FilesFromTakesNamesOfAnyBytes) {
  TempDir dir;
  const std::vector<std::string> names = {"with space.WS", "new\nline.WS", "-", "tab\there.WS"};
  for (const std::string& name : names) dir.write_file("in/" + name, WordStar);
  std::string list;
  for (const std::string& name : names) list += (name == "-" ? "./-" : dir / ("in/" + name)) + '\0';
  list += std::string(1, '\0');  // an empty name, skipped
  const BatchResult r = run_kestra({"from-wordstar", "--files-from", "-", "-0", "-t", dir / "out"},
                                   from_pipe(list));
  // "./-" was given relative to the working directory, where there is no "-".
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestra: ./-: No such file or directory\n");
  EXPECT_EQ(tree_of(dir.path() / "out"),
            (std::vector<std::string>{"new\nline.WS", "tab\there.WS", "with space.WS"}));
  const std::string want = converted({"from-wordstar"}, dir / "in/with space.WS");
  EXPECT_EQ(dir.read_file("out/new\nline.WS"), want);

  // In the directory, "-" in a list of lines is the file of that name.
  dir.write_file("list", "-\nwith space.WS\n\ntab\there.WS");
  const BatchResult lines = run_kestra({"from-wordstar", "--files-from", dir / "list", "-t", "../lines"},
                                       in_directory(dir / "in"));
  EXPECT_EQ(lines.status, 0) << lines.err;
  EXPECT_EQ(tree_of(dir.path() / "lines"),
            (std::vector<std::string>{"-", "tab\there.WS", "with space.WS"}));
  EXPECT_EQ(dir.read_file("lines/-"), want);

  // A list that cannot be read is named; a list for -0 read without it
  // names the line.
  const BatchResult missing =
      run_kestra({"from-wordstar", "--files-from", dir / "nolist", "-t", dir / "none"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kestra: " + dir / "nolist" + ": No such file or directory\n");
  EXPECT_FALSE(dir.exists("none"));
  const BatchResult nul =
      run_kestra({"from-wordstar", "--files-from", "-", "-t", dir / "nul"}, from_pipe(list));
  EXPECT_EQ(nul.status, 1);
  EXPECT_EQ(lines_of(nul.err).front(),
            "kestra: standard input: line 1: holds a NUL byte (a list for -0?), skipped");
}

// What cannot be read in a tree is named and skipped; the rest is
// converted.
TEST(BatchArchive, AnUnreadableDirectoryInATreeIsNamedAndSkipped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  constexpr unsigned Nobody = 65534;
  TempDir dir;
  make_archive(dir);
  dir.write_file("arch/locked/SECRET.WS", WordStar);
  fs::permissions(dir.path(), fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    fs::permissions(entry.path(), fs::perms::all);
  fs::permissions(dir.path() / "arch/locked", fs::perms::owner_all);
  const BatchResult r =
      run_kestra({"from-wordstar", "-r", "-t", dir / "out", dir / "arch"}, as_user(Nobody));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestra: " + dir / "arch/locked" + ": Permission denied\n");
  EXPECT_EQ(tree_of(dir.path() / "out"),
            (std::vector<std::string>{"arch/", "arch/ONE.WS", "arch/sub/", "arch/sub/TWO.WS",
                                      "arch/sub/deeper/", "arch/sub/deeper/NOEXT",
                                      "arch/sub/deeper/THREE.DOC"}));
}

std::string project_document() {
  std::ifstream in(std::string(KESTRA_SOURCE_DIR) + "/tests/data/PROJECT.WS", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// kestra from-wordstar A.WS B.WS, typed as if it printed both, must not
// destroy B.WS: a WordStar document is replaced by converted text only
// with --force. Other outputs are replaced as always.
TEST(BatchArchive, AWordStarOutputIsReplacedOnlyWithForce) {
  const std::string document = project_document();
  ASSERT_GT(document.size(), 1000u);
  TempDir dir;
  dir.write_file("A.WS", WordStar);
  const std::string refused = ": is a WordStar document, not replaced by converted text "
                              "(--force replaces it)";
  const struct {
    std::vector<std::string> args;
    const char* existing;      // the file that is there
    std::string there;         // its bytes
    int status;
    std::string err;           // with {} for the existing file's path
    bool replaced;
  } cases[] = {
      {{"from-wordstar", "A.WS", "B.WS"}, "B.WS", document, 1, "kestra: B.WS" + refused + "\n", false},
      {{"from-wordstar", "-t", "out", "A.WS"}, "out/A.WS", document, 1,
       "kestra: out/A.WS" + refused + "\n", false},
      {{"from-wordstar", "--force", "A.WS", "B.WS"}, "B.WS", document, 0, "", true},
      {{"from-wordstar", "A.WS", "B.txt"}, "B.txt", "plain text\r\n", 0, "", true},
      // Converted text keeps dot commands, and is converted again.
      {{"from-wordstar", "A.WS", "B.txt"}, "B.txt", ".pa\r\nplain text\r\n.he Head\r\n\x1a", 0, "", true},
      // A 3.x/4.x document, by its soft returns and word ends.
      {{"from-wordstar", "A.WS", "B.WS"}, "B.WS",
       "A para\xe7raph of som\xe5 wor\xe4s\x8d\nand its en\xe4\r\n.pa\r\n\x1a", 1,
       "kestra: B.WS" + refused + "\n", false},
      {{"to-wordstar", "A.WS", "B.WS"}, "B.WS", document, 0, "", true},
      {{"from-wordstar", "--dry-run", "A.WS", "B.WS"}, "B.WS", document, 1, "", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.args));
    dir.write_file(k.existing, k.there);
    const BatchResult r = run_kestra(k.args, in_directory(dir.path()));
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.err, k.err);
    EXPECT_EQ(dir.read_file(k.existing) != k.there, k.replaced);
  }
  const BatchResult dry = run_kestra({"from-wordstar", "--dry-run", "A.WS", "B.WS"}, in_directory(dir.path()));
  EXPECT_EQ(dry.out, "refuse A.WS -> B.WS" + refused + "\n");
}

// The disk's own faults, for real: the cause in the system's words, one
// line a file, and the others go on.
TEST(BatchArchive, RealFaultsAreNamedInTheSystemsWords) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  TempDir dir;
  std::string big;
  while (big.size() < 200'000) big += "A line of some paragraph or other\r\n";
  dir.write_file("in/BIG.TXT", big);
  dir.write_file("in/SMALL.TXT", "small\r\n");
  TinyMount disk(dir / "disk", "size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const BatchResult full =
      run_kestra({"to-wordstar", "-t", dir / "disk/out", dir / "in/BIG.TXT", dir / "in/SMALL.TXT"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "kestra: " + dir / "disk/out/BIG.TXT" + ": No space left on device\n");
  EXPECT_EQ(tree_of(dir.path() / "disk/out"), std::vector<std::string>{"SMALL.TXT"});

  ASSERT_TRUE(disk.read_only());
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"to-wordstar", dir / "in/SMALL.TXT", dir / "disk/out/SMALL.TXT"},
       "kestra: " + dir / "disk/out/SMALL.TXT" + ": Read-only file system\n"},
      {{"to-wordstar", "-t", dir / "disk/new", dir / "in/SMALL.TXT"},
       "kestra: " + dir / "disk/new" + ": Read-only file system\n"},
      {{"to-wordstar", dir / "in", dir / "x"}, "kestra: " + dir / "in" + ": Is a directory\n"},
      {{"to-wordstar", dir / "in/NONE", dir / "x"},
       "kestra: " + dir / "in/NONE" + ": No such file or directory\n"},
  };
  for (const auto& k : cases) {
    const BatchResult r = run_kestra(k.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, k.err);
  }
  EXPECT_EQ(tree_of(dir.path() / "disk/out"), std::vector<std::string>{"SMALL.TXT"});
}

TEST(BatchArchive, EachCommandHasItsOwnHelp) {
  for (const char* command : {"to-wordstar", "from-wordstar"}) {
    const BatchResult r = run_kestra({command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(std::string("usage: kestra ") + command)) << r.out;
    const BatchResult late = run_kestra({command, "-q", "x", "-h"});
    EXPECT_EQ(late.out, r.out);
  }
  EXPECT_NE(run_kestra({"to-wordstar", "--help"}).out, run_kestra({"--help"}).out);
}

}  // namespace
}  // namespace kestra::test
