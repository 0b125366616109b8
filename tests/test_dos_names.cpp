// DOS file names on the host: the name rules, the drive letters,
// letter case and 8.3 aliases, what may be opened, the same-file guard and
// the directory search of the listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/channels.h"
#include "platform/failure.h"
#include "platform/dos_names.h"
#include "support/temp_dir.h"

namespace kestra {
namespace {

int code_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& f) {
    return f.code();
  }
  return 0;
}

class FilespecTest : public ::testing::Test {
 protected:
  FilespecTest() {
    disk.write_file("placeholder", "");
    other.write_file("not-a-dir", "");
  }
  Drives drives() const {
    return Drives('C', {{'B', disk.path().string()},
                        {'Q', (other / "missing")},
                        {'R', (other / "not-a-dir")}});
  }
  std::string read_all(Channels& ch, int channel) {
    std::string got;
    while (!ch.at_end(channel)) got += ch.read_char(channel);
    return got;
  }

  test::TempDir disk;   // drive B:
  test::TempDir other;
  PosixFs fs;
};

TEST_F(FilespecTest, NameRules) {
  struct Case {
    std::string name;
    int code;
  };
  const Case cases[] = {
      {"in.txt", 0},
      {"IN", 0},
      {"name.", 0},
      {"a-very-long-name.text", 0},
      {"../x.txt", 0},
      {"dir.d/a.txt", 0},
      {"/tmp/x", 0},
      {"B:", 0},
      {"b:x.ws", 0},
      {"a.b.c", error::bad_file_number},
      {"dir/a.b.c", error::bad_file_number},
      {".x", error::bad_file_number},
      {"dir/.x", error::bad_file_number},
      {".", error::bad_file_number},
      {"..", error::bad_file_number},
      {"a\x01", error::bad_file_number},
      {"a\tb.txt", error::bad_file_number},
      {std::string("a\0b", 3), error::bad_file_number},
      {"a:b", error::disk_not_ready},  // drive A: names no directory
      {"ab:c", error::bad_file_number},
      {"1:x", error::bad_file_number},
      {"B:x:y", error::bad_file_number},
      {":x", error::bad_file_number},
      {"Z:x", error::disk_not_ready},  // no directory given
      {"Q:x", error::disk_not_ready},  // the directory does not exist
      {"R:x", error::disk_not_ready},  // not a directory
      {"Q:a.b.c", error::bad_file_number},  // the name is checked first
  };
  const Drives d = drives();
  for (const Case& c : cases)
    EXPECT_EQ(code_of([&] { parse_filespec(fs, d, c.name); }), c.code) << testing::PrintToString(c.name);
}

TEST_F(FilespecTest, WhereANameLies) {
  struct Case {
    const char* name;
    std::string path;
  };
  const std::string b = disk.path().string() + "/";
  const Case cases[] = {
      {"x.txt", "x.txt"},        {"sub/x.txt", "sub/x.txt"}, {"/abs/x", "/abs/x"},
      {"C:x", "x"},              {"c:/x", "x"},              {"B:x", b + "x"},
      {"b:sub/x", b + "sub/x"},  {"B:/x", b + "x"},          {"B:", b},
  };
  const Drives d = drives();
  for (const Case& c : cases) EXPECT_EQ(parse_filespec(fs, d, c.name).path(), c.path) << c.name;
}

TEST_F(FilespecTest, DrivesFromTheEnvironment) {
  setenv("KESTRA_DRIVE", "d", 1);
  setenv("KESTRA_DRIVE_B", "/media/floppy", 1);
  setenv("KESTRA_DRIVE_E", "", 1);
  const Drives d = Drives::from_environment();
  unsetenv("KESTRA_DRIVE");
  unsetenv("KESTRA_DRIVE_B");
  unsetenv("KESTRA_DRIVE_E");
  EXPECT_EQ(d.current(), 'D');
  EXPECT_EQ(d.directory('d'), ".");
  EXPECT_EQ(d.directory('b'), "/media/floppy");
  EXPECT_EQ(d.directory('C'), std::nullopt);
  EXPECT_EQ(d.directory('E'), std::nullopt);
  EXPECT_EQ(d.directory('1'), std::nullopt);
  EXPECT_EQ(Drives::from_environment().current(), 'C');
}

TEST_F(FilespecTest, ShortNamesAndAliases) {
  struct Case {
    std::vector<std::string> host;
    std::vector<std::string> typed;  // "" for a hidden name
  };
  const Case cases[] = {
      {{"readme.txt", "NOTES", "x.c"}, {"README.TXT", "NOTES", "X.C"}},
      {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
      {{"longname.text"}, {"LONGNA~1.TEX"}},
      {{"longfilename2.txt", "longfilename1.txt"}, {"LONGFI~2.TXT", "LONGFI~1.TXT"}},
      {{"a.tar.gz", "my file.txt", "a+b=c.txt", "name."}, {"ATAR~1.GZ", "MYFILE~1.TXT", "A_B_C~1.TXT", "NAME~1"}},
      {{"caf\xC3\xA9.txt"}, {"CAF_~1.TXT"}},
      {{"longnames.txt", "LONGNA~1.TXT"}, {"LONGNA~2.TXT", "LONGNA~1.TXT"}},
      {{".hidden", "+++"}, {"", "___~1"}},
  };
  for (const Case& c : cases) {
    const auto shorts = short_names(c.host);
    ASSERT_EQ(shorts.size(), c.host.size());
    for (std::size_t i = 0; i < c.host.size(); ++i) {
      EXPECT_EQ(shorts[i] ? shorts[i]->typed() : "", c.typed[i]) << c.host[i];
      if (shorts[i]) {
        EXPECT_EQ(shorts[i]->name.size(), 8u);
        EXPECT_EQ(shorts[i]->ext.size(), 3u);
      }
    }
  }
}

TEST_F(FilespecTest, AliasNumbersPastNineShortenTheName) {
  std::vector<std::string> host;
  for (int i = 1; i <= 11; ++i) host.push_back("longfilename" + std::to_string(i) + ".txt");
  const auto shorts = short_names(host);
  std::vector<std::string> typed;
  for (const auto& s : shorts) typed.push_back(s->typed());
  const std::set<std::string> unique(typed.begin(), typed.end());
  EXPECT_EQ(unique.size(), 11u);
  for (const char* alias : {"LONGFI~1.TXT", "LONGFI~9.TXT", "LONGF~10.TXT", "LONGF~11.TXT"})
    EXPECT_EQ(unique.count(alias), 1u) << alias;
}

TEST_F(FilespecTest, InputNamesMatchWithoutRegardToCase) {
  disk.write_file("README.TXT", "upper");
  disk.write_file("Mixed.Txt", "mixed");
  disk.write_file("Twin.txt", "one");
  disk.write_file("TWIN.TXT", "two");
  Channels ch(fs, drives());
  struct Case {
    const char* name;
    std::string content;  // "" for File not found
  };
  const Case cases[] = {
      {"B:readme.txt", "upper"}, {"b:README.TXT", "upper"}, {"B:mixed.txt", "mixed"},
      {"B:Twin.txt", "one"},     {"B:TWIN.TXT", "two"},    {"B:twin.txt", ""},
  };
  for (const Case& c : cases) {
    const int code = code_of([&] { ch.open_input(1, c.name); });
    if (c.content.empty()) {
      EXPECT_EQ(code, error::file_not_found) << c.name;
    } else {
      ASSERT_EQ(code, 0) << c.name;
      EXPECT_EQ(read_all(ch, 1).substr(0, c.content.size()), c.content) << c.name;
    }
    ch.close_all();
  }
}

TEST_F(FilespecTest, OutputOntoAnotherCaseReplacesThatFile) {
  disk.write_file("REPORT.TXT", "old contents");
  Channels ch(fs, drives());
  ch.open_output(2, "B:report.txt");
  ch.write_text(2, "new");
  ch.close_all();
  EXPECT_FALSE(disk.exists("report.txt"));
  EXPECT_EQ(disk.read_file("REPORT.TXT").substr(0, 4), "new\x1A");
}

TEST_F(FilespecTest, WhatTheListingShowsOpensTheFile) {
  disk.write_file("longname.text", "long one");
  disk.write_file("a.tar.gz", "archive");
  Channels ch(fs, drives());
  for (const char* alias : {"B:LONGNA~1.TEX", "b:longna~1.tex"}) {
    ch.open_input(1, alias);
    EXPECT_EQ(read_all(ch, 1).substr(0, 8), "long one") << alias;
    ch.close_all();
  }
  ch.open_input(1, "B:ATAR~1.GZ");
  EXPECT_EQ(read_all(ch, 1).substr(0, 7), "archive");
  ch.close_all();
  EXPECT_EQ(code_of([&] { ch.open_input(1, "B:LONGNA~2.TEX"); }), error::file_not_found);

  // Output onto an alias replaces the file it stands for.
  ch.open_output(2, "B:longna~1.tex");
  ch.write_text(2, "replaced");
  ch.close_all();
  EXPECT_EQ(disk.read_file("longname.text").substr(0, 9), "replaced\x1A");
  EXPECT_FALSE(disk.exists("LONGNA~1.TEX"));
  EXPECT_FALSE(disk.exists("longna~1.tex"));
}

// Only ordinary files are opened; nothing else is read, written or deleted.
TEST_F(FilespecTest, OnlyOrdinaryFiles) {
  disk.write_file("sub/inner.txt", "x");
  disk.write_file("target.txt", "target");
  ASSERT_EQ(mkfifo((disk / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink((disk / "sub").c_str(), (disk / "dirlink").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (disk / "devlink").c_str()), 0);
  ASSERT_EQ(symlink((disk / "nowhere").c_str(), (disk / "dangling").c_str()), 0);
  const bool have_device = mknod((disk / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

  Channels ch(fs, drives());
  struct Case {
    const char* name;
    int input_code;
    int output_code;
  };
  const Case cases[] = {
      {"B:sub", error::file_not_found, error::too_many_files},
      {"B:sub/", error::file_not_found, error::too_many_files},
      {"B:pipe", error::file_not_found, error::too_many_files},
      {"B:dirlink", error::file_not_found, error::too_many_files},
      {"B:devlink", error::file_not_found, error::too_many_files},
      {"B:dangling", error::file_not_found, error::too_many_files},
      {"B:", error::file_not_found, error::too_many_files},
      {"B:device", error::file_not_found, error::too_many_files},
  };
  for (const Case& c : cases) {
    if (std::string_view(c.name) == "B:device" && !have_device) continue;
    EXPECT_EQ(code_of([&] { ch.open_input(1, c.name); }), c.input_code) << c.name;
    EXPECT_EQ(code_of([&] { ch.open_output(2, c.name); }), c.output_code) << c.name;
    EXPECT_FALSE(ch.is_open(1));
    EXPECT_FALSE(ch.is_open(2));
  }
  struct stat st;
  EXPECT_EQ(lstat((disk / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(lstat((disk / "dangling").c_str(), &st), 0);
  EXPECT_EQ(lstat((disk / "devlink").c_str(), &st), 0);
  EXPECT_TRUE(disk.exists("sub/inner.txt"));
  EXPECT_FALSE(disk.exists("nowhere"));
  if (have_device) {
    EXPECT_EQ(lstat((disk / "device").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

TEST_F(FilespecTest, OutputOverALinkReplacesTheLinkNotItsTarget) {
  disk.write_file("target.txt", "target");
  ASSERT_EQ(symlink("target.txt", (disk / "link.txt").c_str()), 0);
  Channels ch(fs, drives());
  ch.open_output(2, "B:link.txt");
  ch.write_text(2, "new");
  ch.close_all();
  EXPECT_EQ(disk.read_file("target.txt"), "target");
  struct stat st;
  ASSERT_EQ(lstat((disk / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(disk.read_file("link.txt").substr(0, 4), "new\x1A");
}

// The output may not be the file open on another channel, however it is
// spelt; that file is left as it was.
TEST_F(FilespecTest, SameFileGuardFollowsTheFileNotTheSpelling) {
  const std::string content = "The input\r\n\x1A";
  disk.write_file("B.WS", content);
  disk.write_file("sub/placeholder", "");
  ASSERT_EQ(symlink("B.WS", (disk / "link.ws").c_str()), 0);
  ASSERT_EQ(link((disk / "B.WS").c_str(), (disk / "hard.ws").c_str()), 0);
  test::WorkingDirectory cwd(disk.path());
  Channels ch(fs, Drives('C', {{'B', disk.path().string()}}));
  ch.open_input(1, "B.WS");
  const std::string names[] = {"B.WS",    "./b.ws",      "b.ws",        "B:B.WS", "c:b.ws",
                               "link.ws", "hard.ws",     "sub/../B.WS", disk / "B.WS"};
  for (const std::string& name : names) {
    EXPECT_EQ(code_of([&] { ch.open_output(2, name); }), error::file_already_open) << name;
    EXPECT_FALSE(ch.is_open(2));
    EXPECT_EQ(disk.read_file("B.WS"), content) << name;
  }
  struct stat st;
  EXPECT_EQ(lstat("link.ws", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_all(ch, 1), "The input\r\n");

  // Two outputs are guarded the same way.
  ch.open_output(2, "out.txt");
  EXPECT_EQ(code_of([&] { ch.open_output(3, "OUT.TXT"); }), error::file_already_open);
  ch.close_all();
}

TEST_F(FilespecTest, DirectorySearch) {
  for (const char* name : {"A.TXT", "b.txt", "notes", "longname.text", "z.c", ".hidden", "sub/deep.txt"})
    disk.write_file(name, "x");
  ASSERT_EQ(mkfifo((disk / "pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(symlink("b.txt", (disk / "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (disk / "gone.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub", (disk / "dir.txt").c_str()), 0);
  std::remove((disk / "placeholder").c_str());
  struct Case {
    const char* pattern;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"B:*.*", {"A       .TXT", "B       .TXT", "LINK    .TXT", "LONGNA~1.TEX", "NOTES       ", "Z       .C  "}},
      {"b:*.txt", {"A       .TXT", "B       .TXT", "LINK    .TXT"}},
      {"B:?.*", {"A       .TXT", "B       .TXT", "Z       .C  "}},
      {"B:*", {"NOTES       "}},
      {"B:NOTES", {"NOTES       "}},
      {"B:N*.*", {"NOTES       "}},
      {"B:*.C", {"Z       .C  "}},
      {"B:*.?", {"NOTES       ", "Z       .C  "}},
      {"B:LONG*.T*", {"LONGNA~1.TEX"}},
      {"B:longna~1.tex", {"LONGNA~1.TEX"}},
      {"B:A*XYZ.TXTXYZ", {"A       .TXT"}},  // what a field cannot hold is ignored
      {"B:sub/*.*", {"DEEP    .TXT"}},
  };
  const Drives d = drives();
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    for (const DirectoryMatch& m : search_directory(d, fs, c.pattern))
      shown.push_back(m.short_name.name + (m.short_name.ext[0] != ' ' ? "." : " ") + m.short_name.ext);
    EXPECT_EQ(shown, c.shown) << c.pattern;
  }
  EXPECT_EQ(search_directory(d, fs, "B:LONG*.*").front().host_name, "longname.text");
}

TEST_F(FilespecTest, DirectorySearchFailures) {
  const Drives d = drives();
  struct Case {
    const char* pattern;
    int code;
  };
  const Case cases[] = {
      {"B:*.*", error::file_not_found},  // a directory holds no ordinary file
      {"B:*.XYZ", error::file_not_found},
      {"B:missing/*.*", error::file_not_found},
      {"Z:*.*", error::disk_not_ready},
      {"Q:*.*", error::disk_not_ready},
      {"R:*.*", error::disk_not_ready},
      {"B:a.b.c", error::bad_file_number},
  };
  std::remove((disk / "placeholder").c_str());
  disk.write_file("sub/x.txt", "");  // a directory is not listed
  for (const Case& c : cases) EXPECT_EQ(code_of([&] { search_directory(d, fs, c.pattern); }), c.code) << c.pattern;
}

TEST_F(FilespecTest, ListingOfTheCurrentDrive) {
  disk.write_file("here.txt", "");
  test::WorkingDirectory cwd(disk.path());
  std::vector<std::string> shown;
  for (const DirectoryMatch& m : search_directory(Drives(), fs, "?*.*")) shown.push_back(m.short_name.typed());
  EXPECT_EQ(shown, (std::vector<std::string>{"HERE.TXT", "PLACEH~1"}));
}

}  // namespace
}  // namespace kestra
