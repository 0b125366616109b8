// from-wordstar --utf8 through the binary: each file read by its kind, what
// is said of it on standard error, binary data refused unless --force,
// malformed sequences told once a file, notes spilled to TMPDIR; and the
// classic forms, which convert as they always have and say in one line
// what they lose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_in_process.h"
#include "support/batch_run.h"
#include "support/faulty_fs.h"
#include "support/reader_harness.h"
#include "support/temp_dir.h"
#include "support/ws5_fixtures.h"

namespace kestra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes that are neither a document nor text: a program's start.
const std::string Binary = "MZ\x90\0\x03\0\0\0\x04\0\0\0\xff\xff\0\0"s + std::string(200, '\0') +
                           "\x0e\x1f\xba\x0e\0\xb4\x09\xcd\x21"s + std::string(100, '\x01');

constexpr std::string_view FromStdin = "kestra: standard input: ";

struct Case {
  const char* what;
  std::vector<std::string> flags;  // after from-wordstar --utf8
  std::string input;
  std::string out;
  std::string err;  // after "kestra: standard input: ", without its line end; "" for none
};

TEST(BatchUtf8Reading, ReadsEachKindAsItIs) {
  const Case cases[] = {
      {"an extended character in a 4.x document", {},
       "Caf\x1B\x82\x1C au lait.\r\n\x1A", "Café au lait.\r\n", ""},
      {"LF line ends under --unix", {"-u"}, "Caf\x1B\x82\x1C au lait.\r\n\x1A", "Café au lait.\n", ""},
      {"the classic flags", {"-u", "-s", "-d", "-i"},
       ".pa\r\nbo\x02ld\x02 tex\xF4 \x8D\nmore\r\n\x1A", "bo<<^B>>ld<<^B>> text more\n", ""},
      {"a release 5.5 document", {"-u"}, letter_55(), std::string(Letter55Text), ""},
      {"a release 5.5 document with its comments", {"-u", "--comments"}, letter_55(),
       "Dear reader,\n\nThe quick brown fox  jumps \nover the lazy dog[1]. Café au lait[2], "
       "gr[3][comment: Secret!!].\nYours,\n\n[1] A foot note.\n[2] An end.\n[3] Note\n",
       ""},
      {"code page 437 text", {"-u"}, "na\x8Bve caf\x82\r\n", "naïve café\n",
       "plain DOS text (code page 437): converted as text"},
      {"code page 850 text", {"-u", "--codepage", "850"}, "caf\x82 \xD0\r\n", "café ð\n",
       "plain DOS text (code page 850): converted as text"},
      {"code page 850 in a document", {"--codepage=850"}, "\x1B\xD0\x1C \x1B\xD0\x1C\r\n\x1A",
       "ð ð\r\n", ""},
      {"ASCII text ends at 1Ah", {}, "Text\nmore\x1A" "after", "Text\r\nmore\r\n",
       "plain text (ASCII): converted as text"},
      {"UTF-8 text passes through", {}, "caf\xC3\xA9 \xE2\x82\xAC\n", "café €\r\n",
       "UTF-8 text: converted as text"},
      {"--as ws4: bit 7 cleared", {"-u", "--as", "ws4"}, "Thi\xF3 i\xF3 \xE1 tes\xF4.\r\n",
       "This is a test.\n", ""},
      {"--as cp437: a document read as text", {"-u", "--as", "cp437"},
       "Caf\x1B\x82\x1C au lait.\r\n", "Café au lait.\n",
       "plain DOS text (code page 437): converted as text"},
      {"--as ws5: a header looked for, none found", {"-u", "--as=ws5"}, "one \x8D\ntwo\r\n",
       "one \ntwo\n", ""},
      {"--quiet keeps the kind to itself", {"-u", "-q"}, "na\x8Bve\r\n", "naïve\n", ""},
      {"binary data refused", {}, Binary, "",
       "binary data, not a document or text: not converted (--force reads it as code page 437 "
       "text)"},
      {"binary data forced", {"-u", "--force"}, "\0\x01\x02\x03" "abc\0\0\0\x05\x06\r\n"s,
       "abc\n", "binary data: converted as text"},
      {"a malformed sequence: one line with its offset, the text written", {"-u"},
       ws5("one \x1D\xFF\x00\x03" "abc two\r\n\x1A"s),
       "one abc two\n",
       "malformed sequence at offset 132: its count (255) runs past the end; its bytes are "
       "read as text"},
      {"two malformed sequences: still one line", {"-u", "-q"},
       ws5("one \x1D\xFF\x00\x03" "abc \x1D\x02\x00\x01x\r\n\x1A"s), "one abc x\n",
       "malformed sequence at offset 132: its count (255) runs past the end; its bytes are "
       "read as text; 1 more malformed sequence"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<std::string> args = {"from-wordstar", "--utf8"};
    args.insert(args.end(), k.flags.begin(), k.flags.end());
    const BatchResult r = run_kestra(args, from_pipe(k.input));
    EXPECT_EQ(r.status, k.input == Binary ? 1 : 0);
    EXPECT_EQ(r.out, k.out);
    EXPECT_EQ(r.err, k.err.empty() ? "" : std::string(FromStdin) + k.err + "\n");
  }
}

// Whatever the input, the text is valid UTF-8 with no byte below 20h but
// the line ends, tab and form feed, and nothing of a record's end.
TEST(BatchUtf8Reading, WritesOnlyTextForTodaysTools) {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  const std::string inputs[] = {every_byte, "x\x8D" "\x01\x8D\x7F\x8D\r" + every_byte,
                                ws5(every_byte), test_data("PROJECT.WS"), Binary};
  for (const std::string& input : inputs) {
    for (const char* as : {"ws4", "ws5", "cp437", "utf8"}) {
      const BatchResult r =
          run_kestra({"from-wordstar", "--utf8", "-u", "--force", "--as", as, "-i"}, from_pipe(input));
      ASSERT_EQ(r.status, 0) << r.err;
      for (const char c : r.out) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 || b == '\n' || b == '\t' || b == '\f') << "byte " << int(b) << " as " << as;
        EXPECT_NE(b, 0x7F);
      }
      EXPECT_EQ(r.out.find('\x1A'), std::string::npos);
      // Every character whole: a lead byte and its continuation bytes.
      std::size_t i = 0;
      while (i < r.out.size()) {
        const auto b = static_cast<unsigned char>(r.out[i]);
        const std::size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                                           : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        ASSERT_NE(n, 0u) << "not UTF-8 at " << i << " as " << as;
        ASSERT_LE(i + n, r.out.size());
        for (std::size_t k = 1; k < n; ++k)
          ASSERT_EQ(static_cast<unsigned char>(r.out[i + k]) & 0xC0, 0x80) << "at " << i;
        i += n;
      }
    }
  }
}

// One file by its paths, and many under --output-dir at once: the same
// text each way, a line for each file that is read as text, and binary
// data refused without touching the output that was there.
TEST(BatchUtf8Reading, OneFileOrManyAtOnce) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
    const char* said;  // what standard error says of it, after "kestra: PATH: "
  } files[] = {
      {"letter.ws5", letter_55(), std::string(Letter55Text), nullptr},
      {"project.ws", test_data("PROJECT.WS"), "", nullptr},
      {"cafe.txt", "caf\x82\r\n", "café\n", "plain DOS text (code page 437): converted as text"},
      {"prog.exe", Binary, "",
       "binary data, not a document or text: not converted (--force reads it as code page 437 "
       "text)"},
  };
  std::vector<std::string> args = {"from-wordstar", "--utf8", "-u", "-t", dir / "out", "-j3"};
  fs::create_directory(dir.path() / "out");
  dir.write_file("out/prog.exe", "was there");
  std::string want_err;
  for (const auto& f : files) {
    dir.write_file(f.name, f.bytes);
    args.push_back(dir / f.name);
  }
  const BatchResult many = run_kestra(args);
  EXPECT_EQ(many.status, 1);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string line = f.said ? "kestra: " + dir / f.name + ": " + f.said + "\n" : "";
    if (f.said) {
      EXPECT_NE(many.err.find(line), std::string::npos) << many.err;
    }
    const BatchResult one = run_kestra({"from-wordstar", "--utf8", "-u", dir / f.name, "-"});
    EXPECT_EQ(one.err, line);
    if (std::string_view(f.name) == "prog.exe") {
      EXPECT_EQ(one.status, 1);
      EXPECT_EQ(dir.read_file("out/prog.exe"), "was there");
      continue;
    }
    EXPECT_EQ(one.status, 0);
    if (!f.text.empty()) {
      EXPECT_EQ(one.out, f.text);
    }
    EXPECT_EQ(dir.read_file(std::string("out/") + f.name), one.out);
  }
  EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), 2);
  EXPECT_EQ(names_in(dir.path() / "out"),
            (std::vector<std::string>{"cafe.txt", "letter.ws5", "prog.exe", "project.ws"}));
}

// --dry-run says what the run would do: binary data refused unless --force,
// and nothing written.
TEST(BatchUtf8Reading, ADryRunTellsOfBinaryData) {
  TempDir dir;
  dir.write_file("prog.exe", Binary);
  dir.write_file("a.txt", "caf\x82\r\n");
  const std::string refused = "refuse prog.exe -> out/prog.exe: binary data, not a document or "
                              "text: not converted (--force reads it as code page 437 text)\n";
  const struct {
    std::vector<std::string> flags;
    int status;
    std::string out;
  } cases[] = {
      {{"--utf8"}, 1, refused + "convert a.txt -> out/a.txt\n"},
      {{"--utf8", "--force"}, 0, "convert prog.exe -> out/prog.exe\nconvert a.txt -> out/a.txt\n"},
      {{}, 0, "convert prog.exe -> out/prog.exe\nconvert a.txt -> out/a.txt\n"},
  };
  for (const auto& k : cases) {
    std::vector<std::string> args = {"from-wordstar", "--dry-run", "-t", "out", "prog.exe", "a.txt"};
    args.insert(args.begin() + 1, k.flags.begin(), k.flags.end());
    const BatchResult r = run_kestra(args, in_directory(dir.path()));
    EXPECT_EQ(r.status, k.status) << r.err;
    EXPECT_EQ(r.out, k.out);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.txt", "prog.exe"}));
  }
}

// A document whose notes outgrow memory: they wait in an unnamed file in
// TMPDIR, and come back whole after the text.
std::string many_notes(int count) {
  std::string d = ws5_header(0x55, "PS");
  for (int i = 0; i < count; ++i)
    d += "word" + sequence(0x03, note_payload("note text " + std::to_string(i))) + " ";
  return d + "\r\n\x1A";
}

TEST(BatchUtf8Reading, NotesBeyondMemoryWaitInTmpdir) {
  TempDir dir;
  const std::string doc = many_notes(5000);
  dir.write_file("notes.ws", doc);
  fs::create_directory(dir.path() / "tmp");
  const BatchResult r = run_kestra({"from-wordstar", "--utf8", "-u", dir / "notes.ws", "-"},
                                   with_environment({"TMPDIR=" + dir / "tmp"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.substr(0, 13), "word[1] word[");
  EXPECT_NE(r.out.find("word[5000] \n\n[1] note text 0\n[2] note text 1\n"), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 22), "[5000] note text 4999\n");
  EXPECT_TRUE(names_in(dir.path() / "tmp").empty());

  // A TMPDIR that is not there: the file fails, named by the directory,
  // and the output that was there stays.
  dir.write_file("out.txt", "kept");
  const BatchResult missing =
      run_kestra({"from-wordstar", "--utf8", dir / "notes.ws", dir / "out.txt"},
                 with_environment({"TMPDIR=" + dir / "nowhere"}));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.substr(0, 8 + (dir / "nowhere").size() + 2), "kestra: " + dir / "nowhere" + ": ");
  EXPECT_EQ(dir.read_file("out.txt"), "kept");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"notes.ws", "out.txt", "tmp"}));
}

// The scratch file's own faults, from a file system that fails on demand.
TEST(BatchUtf8Reading, AFailingScratchFileIsNamedByItsDirectory) {
  TempDir dir;
  dir.write_file("notes.ws", many_notes(5000));
  dir.write_file("out.txt", "kept");
  const struct {
    Fault fault;
    std::string message;
  } cases[] = {
      {{Call::create_unnamed, ENOSPC}, "No space left on device"},
      // The first write is the scratch file's: the output's waits for its close.
      {{Call::write, ENOSPC}, "No space left on device"},
      {{Call::rewind, EIO}, "Input/output error"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.message);
    FaultyFs faulty;
    faulty.inject(k.fault);
    fs::create_directories(dir.path() / "tmp");
    Given given;
    given.spool_directory = dir / "tmp";
    const InProcess r =
        run_on(faulty, {"from-wordstar", "--utf8", dir / "notes.ws", dir / "out.txt"}, given);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestra: " + dir / "tmp" + ": " + k.message + "\n");
    EXPECT_EQ(dir.read_file("out.txt"), "kept");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"notes.ws", "out.txt", "tmp"}));
  }
}

// The classic forms convert as they always have, and say in one line a
// file what they lose on it; --quiet keeps it to itself.
TEST(BatchClassicForms, WarnOnceAFileAndWriteTheSameBytes) {
  const struct {
    const char* what;
    std::string input;
    std::string warning;  // "" for none
  } cases[] = {
      {"a release 5.5 document", letter_55(),
       "WordStar 5.5 document: its header, notes and comments are converted as text; --utf8 "
       "reads it"},
      {"a release 7.0 document", ws5_header(0x70, "X") + "Text\r\n\x1A",
       "WordStar 7.0 document: its header, notes and comments are converted as text; --utf8 "
       "reads it"},
      {"extended characters in a 4.x document", "Caf\x1B\x82\x1C au lait.\r\n\x1A",
       "WordStar 3.x/4.x document with extended characters: they are lost; --utf8 reads them"},
      {"code page 437 text", "na\x8Bve caf\x82\r\n",
       "plain DOS text (code page 437): its characters beyond ASCII lose bit 7; --utf8 reads them"},
      {"UTF-8 text", "caf\xC3\xA9\n",
       "UTF-8 text: its characters beyond ASCII are lost; --utf8 reads them"},
      {"a 4.x document", test_data("PROJECT.WS"), ""},
      {"ASCII text", "Text\r\n", ""},
      {"binary data", Binary, ""},
      {"empty", "", ""},
  };
  TempDir dir;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    for (const std::vector<std::string>& flags :
         {std::vector<std::string>{}, {"-s", "-d", "-i"}, {"-u"}}) {
      std::vector<std::string> args = {"from-wordstar"};
      args.insert(args.end(), flags.begin(), flags.end());
      std::vector<std::string> quiet = args;
      quiet.push_back("-q");
      const BatchResult said = run_kestra(args, from_pipe(k.input));
      const BatchResult silent = run_kestra(quiet, from_pipe(k.input));
      EXPECT_EQ(said.status, 0);
      EXPECT_EQ(said.err, k.warning.empty() ? "" : std::string(FromStdin) + k.warning + "\n");
      EXPECT_EQ(silent.err, "");
      EXPECT_TRUE(said.out == silent.out);
    }
    // By name and under --output-dir: the line names the file.
    dir.write_file("in.ws", k.input);
    fs::create_directories(dir.path() / "out");
    const BatchResult named = run_kestra({"from-wordstar", "-t", dir / "out", dir / "in.ws"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, k.warning.empty() ? "" : "kestra: " + dir / "in.ws" + ": " + k.warning + "\n");
  }
  // to-wordstar says nothing of what it reads.
  EXPECT_EQ(run_kestra({"to-wordstar"}, from_pipe("na\x8Bve caf\x82\r\n")).err, "");
}

}  // namespace
}  // namespace kestra::test
