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
#include "platform/cp437_names.h"
#include "platform/failure.h"
#include "platform/dos_names.h"
#include "support/failure_code.h"
#include "support/temp_dir.h"

namespace kestra {
namespace {

using test::code_of;

// Checks how DOS names typed in code page 437 find files on a POSIX host. The fixture gives drive
// B: a temporary directory; the tests put files there and then parse names, open them through
// Channels, or list them with search_directory(). Failures are compared as DOS error numbers
// through code_of(), where 0 stands for success. Files are written before the names are tried, and
// an output is read back only after its channel is closed. The HostSpelling tests need no disk and
// check the character conversion alone.
class FilespecTest : public ::testing::Test {
 protected:
  // The placeholder shows up in a listing of drive B:, so tests that list the whole directory
  // remove it first. not-a-dir is an ordinary file, for drive R: to point at.
  FilespecTest() {
    disk.write_file("placeholder", "");
    other.write_file("not-a-dir", "");
  }
  // C: is the current drive and B: a working one. Q: points at a path that does not exist and R:
  // at a file, and other letters, such as A: and Z:, have no directory.
  Drives drives() const {
    return Drives('C', {{'B', disk.path().string()},
                        {'Q', (other / "missing")},
                        {'R', (other / "not-a-dir")}});
  }
  // Reads up to the end the channel reports, which comes before a closing 1Ah. Most callers
  // compare just the start of the result with the contents they wrote.
  std::string read_all(Channels& ch, int channel) {
    std::string got;
    while (!ch.at_end(channel)) got += ch.read_char(channel);
    return got;
  }

  test::TempDir disk;   // drive B:
  // Holds what the faulty drives Q: and R: point at, apart from drive B:, so that it does not turn
  // up in the listings.
  test::TempDir other;
  PosixFs fs;
};

TEST_F(FilespecTest, NameRules) {
  struct Case {
    // A std::string and not a C string, because one case carries a NUL in the middle of the name.
    std::string name;
    int code;
  };
  // The rules on dots apply to the last part of a path: dir.d/a.txt passes with two dots in all,
  // while dir/a.b.c fails. In the same way "../x.txt" passes but ".." alone does not. A drive must
  // be a single letter before a single colon.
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
      {"a.b.c", error::BadFileNumber},
      {"dir/a.b.c", error::BadFileNumber},
      {".x", error::BadFileNumber},
      {"dir/.x", error::BadFileNumber},
      {".", error::BadFileNumber},
      {"..", error::BadFileNumber},
      {"a\x01", error::BadFileNumber},
      {"a\tb.txt", error::BadFileNumber},
      {std::string("a\0b", 3), error::BadFileNumber},
      {"a:b", error::DiskNotReady},  // drive A: names no directory
      {"ab:c", error::BadFileNumber},
      {"1:x", error::BadFileNumber},
      {"B:x:y", error::BadFileNumber},
      {":x", error::BadFileNumber},
      {"Z:x", error::DiskNotReady},  // no directory given
      {"Q:x", error::DiskNotReady},  // the directory does not exist
      {"R:x", error::DiskNotReady},  // not a directory
      {"Q:a.b.c", error::BadFileNumber},  // the name is checked first
  };
  const Drives d = drives();
  // Parsing does not look for the file itself, as in.txt passes without existing. It does look at
  // the directory of the drive, which is how Q: and R: fail.
  for (const Case& c : cases)
    EXPECT_EQ(code_of([&] { parse_filespec(fs, d, c.name); }), c.code) << testing::PrintToString(c.name);
}

TEST_F(FilespecTest, WhereANameLies) {
  struct Case {
    const char* name;
    std::string path;
  };
  const std::string b = disk.path().string() + "/";
  // On a drive the path starts at its directory, so a slash after the colon is dropped: c:/x is x
  // in the current directory and B:/x lies in B:'s. Without a drive, /abs/x stays absolute. Some
  // literals are split after a hex escape because the next letter, such as the "e" of "es", would
  // be taken as another hex digit.
  const Case cases[] = {
      {"x.txt", "x.txt"},        {"sub/x.txt", "sub/x.txt"}, {"/abs/x", "/abs/x"},
      {"C:x", "x"},              {"c:/x", "x"},              {"B:x", b + "x"},
      {"b:sub/x", b + "sub/x"},  {"B:/x", b + "x"},          {"B:", b},
      // Typed in code page 437, lying on the host in UTF-8.
      {"caf\x82.txt", "caf\xC3\xA9.txt"},
      {"B:donn\x82" "es/\x9A" "ber.txt", b + "donn\xC3\xA9" "es/\xC3\x9C" "ber.txt"},
  };
  const Drives d = drives();
  for (const Case& c : cases) EXPECT_EQ(parse_filespec(fs, d, c.name).path(), c.path) << c.name;
}

TEST_F(FilespecTest, DrivesFromTheEnvironment) {
  setenv("KESTRA_DRIVE", "d", 1);
  setenv("KESTRA_DRIVE_B", "/media/floppy", 1);
  setenv("KESTRA_DRIVE_E", "", 1);
  // The variables are read at this point and kept in the object. They are unset before the checks,
  // so they do not reach later tests even when a check fails.
  const Drives d = Drives::from_environment();
  unsetenv("KESTRA_DRIVE");
  unsetenv("KESTRA_DRIVE_B");
  unsetenv("KESTRA_DRIVE_E");
  EXPECT_EQ(d.current(), 'D');
  // The current drive is the working directory, and its letter may be given in either case. C: has
  // no directory here because D: has taken its place as the current drive.
  EXPECT_EQ(d.directory('d'), ".");
  EXPECT_EQ(d.directory('b'), "/media/floppy");
  EXPECT_EQ(d.directory('C'), std::nullopt);
  // A variable set to an empty value counts as no directory.
  EXPECT_EQ(d.directory('E'), std::nullopt);
  EXPECT_EQ(d.directory('1'), std::nullopt);
  // With the variables gone, the current drive is C: again.
  EXPECT_EQ(Drives::from_environment().current(), 'C');
}

TEST_F(FilespecTest, ShortNamesAndAliases) {
  struct Case {
    std::vector<std::string> host;
    // The names as the listing offers them, in the order of host above.
    std::vector<std::string> typed;  // "" for a hidden name
  };
  // A name that fits 8.3 keeps its spelling in capitals; others get six characters, "~" and a
  // number. longname.text needs an alias for its extension alone. Numbers do not follow the order
  // given: longfilename1 gets ~1 though it comes second. A name that already looks like an alias
  // keeps it, so longnames.txt moves on to ~2. Spaces and inner dots are dropped, and characters
  // such as "+" become "_".
  const Case cases[] = {
      {{"readme.txt", "NOTES", "x.c"}, {"README.TXT", "NOTES", "X.C"}},
      {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
      {{"longname.text"}, {"LONGNA~1.TEX"}},
      {{"longfilename2.txt", "longfilename1.txt"}, {"LONGFI~2.TXT", "LONGFI~1.TXT"}},
      {{"a.tar.gz", "my file.txt", "a+b=c.txt", "name."}, {"ATAR~1.GZ", "MYFILE~1.TXT", "A_B_C~1.TXT", "NAME~1"}},
      // Beyond ASCII: the code page 437 spelling when it fits, its capitals
      // where it has them; an alias when it does not fit 8.3, when a
      // character has no code page 437 form, or when the name is not UTF-8.
      {{"caf\xC3\xA9.txt"}, {"CAF\x90.TXT"}},
      {{"na\xC3\xAFve.txt", "\xC3\xBC" "ber.doc"}, {"NA\x8BVE.TXT", "\x9A" "BER.DOC"}},
      {{"longcaf\xC3\xA9.txt", "longcaf\xC3\xA9s.txt"}, {"LONGCAF\x90.TXT", "LONGCA~1.TXT"}},
      {{"CAF\xC3\x89.TXT", "caf\xC3\xA9.txt"}, {"CAF\x90.TXT", "CAF_~1.TXT"}},
      {{"\xCF\x86\xE2\x88\x9E.\xCF\x83"}, {"\xE8\xEC.\xE4"}},  // φ∞.σ
      {{"\xE2\x82\xACuro.txt", "\xE2\x99\xA5.txt"}, {"_URO~1.TXT", "_~1.TXT"}},  // €, ♥
      {{"a\xC2\xA0" "b.txt"}, {"A_B~1.TXT"}},  // a no-break space looks like a space
      {{"caf\xE9.txt", "raw\x90.txt", "cut\xC3"}, {"CAF_~1.TXT", "RAW~1.TXT", "CUT_~1"}},
      {{"longnames.txt", "LONGNA~1.TXT"}, {"LONGNA~2.TXT", "LONGNA~1.TXT"}},
      {{".hidden", "+++"}, {"", "___~1"}},
  };
  for (const Case& c : cases) {
    const auto shorts = short_names(c.host);
    // The loop reads both lists by the same index, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(shorts.size(), c.host.size());
    for (std::size_t i = 0; i < c.host.size(); ++i) {
      EXPECT_EQ(shorts[i] ? shorts[i]->typed() : "", c.typed[i]) << c.host[i];
      if (shorts[i]) {
        // The two fields are always padded to 8 and 3 characters, while typed() gives the name
        // without the padding.
        EXPECT_EQ(shorts[i]->name.size(), 8u);
        EXPECT_EQ(shorts[i]->ext.size(), 3u);
      }
    }
  }
}

TEST_F(FilespecTest, AliasNumbersPastNineShortenTheName) {
  std::vector<std::string> host;
  // The eleven names differ only after their first twelve letters, so they compete for the same
  // alias.
  for (int i = 1; i <= 11; ++i) host.push_back("longfilename" + std::to_string(i) + ".txt");
  const auto shorts = short_names(host);
  std::vector<std::string> typed;
  for (const auto& s : shorts) typed.push_back(s->typed());
  // A set drops duplicates, so eleven entries prove that no two files share an alias.
  const std::set<std::string> unique(typed.begin(), typed.end());
  EXPECT_EQ(unique.size(), 11u);
  // The whole name stays within 8 characters: LONGFI~9 keeps six letters, and LONGF~10 gives one
  // up for the second digit. The check asks whether these aliases exist, not which file has which.
  for (const char* alias : {"LONGFI~1.TXT", "LONGFI~9.TXT", "LONGF~10.TXT", "LONGF~11.TXT"})
    EXPECT_EQ(unique.count(alias), 1u) << alias;
}

TEST(HostSpelling, BetweenCodePage437AndUtf8) {
  struct Case {
    std::string host;
    std::optional<std::string> cp437;  // none: no code page 437 spelling
  };
  // The conversion refuses what it cannot give back exactly. That covers characters outside code
  // page 437 as well as bytes that are not proper UTF-8, such as cut, overlong or surrogate forms.
  const Case cases[] = {
      {"plain-ASCII_1.txt", "plain-ASCII_1.txt"},
      {"na\xC3\xAFve.txt", "na\x8Bve.txt"},
      {"\xC3\x87\xC3\xBC\xC3\xA9", "\x80\x81\x82"},   // the first and
      {"\xC2\xA0", "\xFF"},                                // the last byte
      {"\xE2\x94\x82\xE2\x96\x88\xCE\xB1", "\xB3\xDB\xE0"},  // │█α, 3 and 2 bytes each
      {"\x7F", "\x7F"},
      {"", ""},
      {"\xE2\x82\xAC", std::nullopt},          // € is not in code page 437
      {"\xE6\x97\xA5", std::nullopt},          // nor is 日
      {"\xE2\x99\xA5", std::nullopt},          // ♥ is the glyph of a control code
      {"\xF0\x9F\x98\x80", std::nullopt},      // a character beyond 16 bits
      {"caf\xE9", std::nullopt},                // Latin-1
      {"\x90", std::nullopt},                   // a continuation byte alone
      {"\xC3", std::nullopt},                   // cut short
      {"\xC3(", std::nullopt},                  // a lead byte without its continuation
      {"\xC0\xAF", std::nullopt},               // "/" written long
      {"\xE0\x80\xAF", std::nullopt},
      {"\xC3\xA9\x80", std::nullopt},           // one continuation too many
      {"\xED\xA0\x80", std::nullopt},           // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},       // past U+10FFFF
      {"\xFF", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_spelling(c.host), c.cp437) << testing::PrintToString(c.host);
    if (c.cp437) {
      EXPECT_EQ(host_spelling(*c.cp437), c.host) << testing::PrintToString(c.host);
    }
  }
  // Every byte a name may hold goes there and back.
  for (int b = 0x20; b <= 0xFF; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(cp437_spelling(host_spelling(one)), one) << b;
  }
  // A host name with a spelling comes back from it unchanged, so no two
  // host names share one: every two bytes, and every three from E0 to EF.
  const auto check = [&](const std::string& host) {
    // A name without a spelling is passed over, since there is nothing to turn back. If the
    // overlong E0 80 AF were read as "/", it would come back as one byte instead of three and fail
    // here.
    if (const std::optional<std::string> s = cp437_spelling(host)) {
      EXPECT_EQ(host_spelling(*s), host) << testing::PrintToString(host);
    }
  };
  // 256 * 256 = 65536 pairs, and the loops below add 16 * 64 * 64 = 65536 sequences of three
  // bytes.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b)});
  for (int a = 0xE0; a <= 0xEF; ++a)
    for (int b = 0x80; b < 0xC0; ++b)
      for (int c = 0x80; c < 0xC0; ++c) check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
}

TEST(HostSpelling, CapitalsOfCodePage437) {
  // The two strings are read side by side: 81h (ü) must give 9Ah (Ü) at the same index. The last
  // five characters map to themselves, as they have no capital in the code page, are capitals
  // already or are no letters.
  const std::string small = "az\x81\x82\x84\x86\x87\x91\x94\xA4\xE5\xED" "\x85\x8B\xE1\x90{";
  const std::string capital = "AZ\x9A\x90\x8E\x8F\x80\x92\x99\xA5\xE4\xE8" "\x85\x8B\xE1\x90{";
  // The casts matter where char is signed: without them bytes from 80h up would turn negative and
  // not compare as byte values.
  for (std::size_t i = 0; i < small.size(); ++i)
    EXPECT_EQ(cp437_upper(static_cast<std::uint8_t>(small[i])), static_cast<std::uint8_t>(capital[i])) << i;
}

// Names typed in code page 437 open the host's UTF-8 names, with or without
// regard to letter case, or through the alias of the listing.
TEST_F(FilespecTest, TypedNamesBeyondAsciiOpenHostNames) {
  disk.write_file("na\xC3\xAFve.txt", "naive");
  disk.write_file("CAF\xC3\x89.TXT", "cafe");
  disk.write_file("\xC3\xBC" "ber.txt", "uber");
  disk.write_file("\xE2\x82\xACuro.txt", "euro");
  // E9h alone is not valid UTF-8, and neither is the 90h in the next name, so these two files have
  // no code page 437 spelling and need another way in.
  disk.write_file("caf\xE9.lat", "latin");
  disk.write_file("raw\x90.txt", "raw");
  disk.write_file("donn\xC3\xA9" "es/inner.txt", "inner");
  Channels ch(fs, drives());
  struct Case {
    const char* name;
    std::string content;  // "" for File not found
  };
  // The names are tried against one set of files, so a row also shows that a near miss, such as î
  // for ï, does not pick up a neighbour.
  const Case cases[] = {
      {"B:na\x8Bve.txt", "naive"},         // as typed
      {"B:NA\x8BVE.TXT", "naive"},         // ï has no capital; the rest matches in any case
      {"B:CAF\x90.TXT", "cafe"},           // as typed
      {"B:caf\x82.txt", "cafe"},           // é for É
      {"B:\x9A" "BER.TXT", "uber"},          // Ü for ü
      {"B:donn\x82" "es/inner.txt", "inner"},  // a directory beyond ASCII
      {"B:_URO~1.TXT", "euro"},             // € has no code page 437 form: the alias
      {"B:caf_~1.lat", "latin"},            // not UTF-8: the alias
      {"B:RAW~1.TXT", "raw"},
      {"B:raw\x90.txt", "raw"},            // not UTF-8: its bytes are the typed name
      {"B:RAW\x90.TXT", "raw"},
      {"B:na\x8Cve.txt", ""},              // î is not ï
      {"B:naive.txt", ""},                  // nor is i
  };
  for (const Case& c : cases) {
    const int code = code_of([&] { ch.open_input(1, c.name); });
    if (c.content.empty()) {
      EXPECT_EQ(code, error::FileNotFound) << testing::PrintToString(c.name);
    } else {
      // An assertion, because reading from a channel that did not open would make no sense.
      ASSERT_EQ(code, 0) << testing::PrintToString(c.name);
      EXPECT_EQ(read_all(ch, 1).substr(0, c.content.size()), c.content) << testing::PrintToString(c.name);
    }
    // Frees channel 1 for the next row, and does no harm after an open that failed.
    ch.close_all();
  }
}

TEST_F(FilespecTest, OutputNamesBeyondAsciiAreCreatedInUtf8) {
  disk.write_file("CAF\xC3\x89.TXT", "old");
  disk.write_file("donn\xC3\xA9" "es/placeholder", "");
  Channels ch(fs, drives());
  struct Case {
    const char* typed;
    const char* host;  // the file that then holds the output
  };
  // 82h is é and E0h is α in code page 437. The second row finds CAF É in capitals on the disk and
  // must write into that name.
  const Case cases[] = {
      {"B:r\x82sum\x82.ws", "r\xC3\xA9sum\xC3\xA9.ws"},
      {"B:caf\x82.txt", "CAF\xC3\x89.TXT"},  // replaces the file of another case
      {"B:donn\x82" "es/\xE0.txt", "donn\xC3\xA9" "es/\xCE\xB1.txt"},
  };
  for (const Case& c : cases) {
    ch.open_output(2, c.typed);
    ch.write_text(2, "new");
    // The file is looked at after closing, when the text is complete and has its closing 1Ah.
    ch.close_all();
    EXPECT_EQ(disk.read_file(c.host).substr(0, 4), "new\x1A") << c.host;
  }
  // Neither a second file in small letters nor one named with the raw code page bytes may appear
  // beside the expected ones.
  EXPECT_FALSE(disk.exists("caf\xC3\xA9.txt"));
  EXPECT_FALSE(disk.exists("r\x82sum\x82.ws"));
}

TEST_F(FilespecTest, InputNamesMatchWithoutRegardToCase) {
  disk.write_file("README.TXT", "upper");
  disk.write_file("Mixed.Txt", "mixed");
  // Two names that differ only in case. An exact spelling picks its file, but twin.txt fits both
  // equally, so it opens neither and gives File not found.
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
      EXPECT_EQ(code, error::FileNotFound) << c.name;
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
  // The name on the disk keeps its capitals, and no second file appears under the name as typed.
  EXPECT_FALSE(disk.exists("report.txt"));
  EXPECT_EQ(disk.read_file("REPORT.TXT").substr(0, 4), "new\x1A");
}

TEST_F(FilespecTest, WhatTheListingShowsOpensTheFile) {
  disk.write_file("longname.text", "long one");
  disk.write_file("a.tar.gz", "archive");
  Channels ch(fs, drives());
  // An alias is matched without regard to case, like a full name.
  for (const char* alias : {"B:LONGNA~1.TEX", "b:longna~1.tex"}) {
    ch.open_input(1, alias);
    EXPECT_EQ(read_all(ch, 1).substr(0, 8), "long one") << alias;
    ch.close_all();
  }
  ch.open_input(1, "B:ATAR~1.GZ");
  EXPECT_EQ(read_all(ch, 1).substr(0, 7), "archive");
  ch.close_all();
  // There is one file for this stem, so ~2 stands for nothing, and a near alias must not open it.
  EXPECT_EQ(code_of([&] { ch.open_input(1, "B:LONGNA~2.TEX"); }), error::FileNotFound);

  // Output onto an alias replaces the file it stands for.
  ch.open_output(2, "B:longna~1.tex");
  ch.write_text(2, "replaced");
  ch.close_all();
  // The 9 characters are "replaced" and the closing 1Ah. The long name survives, and no file is
  // created under the alias in either case.
  EXPECT_EQ(disk.read_file("longname.text").substr(0, 9), "replaced\x1A");
  EXPECT_FALSE(disk.exists("LONGNA~1.TEX"));
  EXPECT_FALSE(disk.exists("longna~1.tex"));
}

// Only ordinary files are opened; nothing else is read, written or deleted.
TEST_F(FilespecTest, OnlyOrdinaryFiles) {
  disk.write_file("sub/inner.txt", "x");
  disk.write_file("target.txt", "target");
  // Opening a pipe for reading normally waits for a writer, so a check that came after the open
  // would hang this test instead of failing it.
  ASSERT_EQ(mkfifo((disk / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink((disk / "sub").c_str(), (disk / "dirlink").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (disk / "devlink").c_str()), 0);
  ASSERT_EQ(symlink((disk / "nowhere").c_str(), (disk / "dangling").c_str()), 0);
  // Making a device node usually takes special rights. Where it fails, the row for it is skipped
  // and the rest still runs.
  const bool have_device = mknod((disk / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;

  Channels ch(fs, drives());
  struct Case {
    const char* name;
    int input_code;
    int output_code;
  };
  // The same object gives a different error by direction: File not found for input and Too many
  // files for output. "B:sub/" and "B:" end without a file name and are treated like a directory.
  const Case cases[] = {
      {"B:sub", error::FileNotFound, error::TooManyFiles},
      {"B:sub/", error::FileNotFound, error::TooManyFiles},
      {"B:pipe", error::FileNotFound, error::TooManyFiles},
      {"B:dirlink", error::FileNotFound, error::TooManyFiles},
      {"B:devlink", error::FileNotFound, error::TooManyFiles},
      {"B:dangling", error::FileNotFound, error::TooManyFiles},
      {"B:", error::FileNotFound, error::TooManyFiles},
      {"B:device", error::FileNotFound, error::TooManyFiles},
  };
  for (const Case& c : cases) {
    if (std::string_view(c.name) == "B:device" && !have_device) continue;
    EXPECT_EQ(code_of([&] { ch.open_input(1, c.name); }), c.input_code) << c.name;
    EXPECT_EQ(code_of([&] { ch.open_output(2, c.name); }), c.output_code) << c.name;
    // A refused open must leave the channel free, or the next row would find it in use.
    EXPECT_FALSE(ch.is_open(1));
    EXPECT_FALSE(ch.is_open(2));
  }
  struct stat st;
  // lstat looks at the entry itself and does not follow links, so it finds even the dangling one.
  // The objects must still be there with their type unchanged.
  EXPECT_EQ(lstat((disk / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(lstat((disk / "dangling").c_str(), &st), 0);
  EXPECT_EQ(lstat((disk / "devlink").c_str(), &st), 0);
  EXPECT_TRUE(disk.exists("sub/inner.txt"));
  // Writing through the dangling link would have created its target.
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
  // With stat in place of lstat this check would prove nothing, since it follows a link and would
  // report the ordinary file behind it.
  ASSERT_EQ(lstat((disk / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(disk.read_file("link.txt").substr(0, 4), "new\x1A");
}

// The output may not be the file open on another channel, however it is
// spelt; that file is left as it was.
TEST_F(FilespecTest, SameFileGuardFollowsTheFileNotTheSpelling) {
  // The 1Ah belongs to the stored contents and is compared below, but a read through the channel
  // stops before it.
  const std::string content = "The input\r\n\x1A";
  disk.write_file("B.WS", content);
  disk.write_file("sub/placeholder", "");
  // A symbolic and a hard link give the same file two more names, which no comparison of spellings
  // could bring together.
  ASSERT_EQ(symlink("B.WS", (disk / "link.ws").c_str()), 0);
  ASSERT_EQ(link((disk / "B.WS").c_str(), (disk / "hard.ws").c_str()), 0);
  // With the working directory on the disk, plain names, C: and B: lead to the same place.
  test::WorkingDirectory cwd(disk.path());
  Channels ch(fs, Drives('C', {{'B', disk.path().string()}}));
  ch.open_input(1, "B.WS");
  const std::string names[] = {"B.WS",    "./b.ws",      "b.ws",        "B:B.WS", "c:b.ws",
                               "link.ws", "hard.ws",     "sub/../B.WS", disk / "B.WS"};
  for (const std::string& name : names) {
    EXPECT_EQ(code_of([&] { ch.open_output(2, name); }), error::FileAlreadyOpen) << name;
    EXPECT_FALSE(ch.is_open(2));
    // Checked after every attempt: the refusal has to come before anything of the file is cut off
    // or replaced.
    EXPECT_EQ(disk.read_file("B.WS"), content) << name;
  }
  struct stat st;
  EXPECT_EQ(lstat("link.ws", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The input channel is still good after nine refused outputs and reads the file from its start.
  EXPECT_EQ(read_all(ch, 1), "The input\r\n");

  // Two outputs are guarded the same way.
  ch.open_output(2, "out.txt");
  // out.txt is still open on channel 2, so the other spelling must be recognised while that output
  // is unfinished.
  EXPECT_EQ(code_of([&] { ch.open_output(3, "OUT.TXT"); }), error::FileAlreadyOpen);
  ch.close_all();
}

TEST_F(FilespecTest, DirectorySearch) {
  for (const char* name : {"A.TXT", "b.txt", "notes", "longname.text", "z.c", ".hidden", "sub/deep.txt"})
    disk.write_file(name, "x");
  // The pipe, the link to nothing and the link to a directory carry .txt names, so they would show
  // under *.txt if the search went by name alone. The link to b.txt is listed, because it leads to
  // an ordinary file.
  ASSERT_EQ(mkfifo((disk / "pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(symlink("b.txt", (disk / "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (disk / "gone.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub", (disk / "dir.txt").c_str()), 0);
  // Otherwise the placeholder would appear under *.* with an alias of its own.
  std::remove((disk / "placeholder").c_str());
  struct Case {
    const char* pattern;
    std::vector<std::string> shown;
  };
  // Name and extension are matched as separate fields. "B:*" has no extension and shows just names
  // without one, while "?" also matches an empty place, so *.? finds NOTES as well as Z.C. The
  // rows also fix the order of the listing.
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
  // Beside the short name, a match carries the name on the host, which is what the alias stands
  // for.
  EXPECT_EQ(search_directory(d, fs, "B:LONG*.*").front().host_name, "longname.text");
}

TEST_F(FilespecTest, DirectorySearchBeyondAscii) {
  for (const char* name : {"caf\xC3\xA9.txt", "na\xC3\xAFve.txt", "\xE2\x82\xACuro.txt", "caf\xE9.lat",
                           "zz.txt", "donn\xC3\xA9" "es/deep.txt"})
    disk.write_file(name, "x");
  std::remove((disk / "placeholder").c_str());
  struct Case {
    const char* pattern;
    std::vector<std::string> shown;
  };
  // The order follows byte values: "_" is 5Fh, so CAF_~1 comes before CAF and 90h, and _URO~1
  // comes after ZZ. "?" stands for the single byte 90h, though é takes two bytes on the host.
  const Case cases[] = {
      // Bytes from 0x80 up sort after ASCII.
      {"B:*.*", {"CAF_~1  .LAT", "CAF\x90    .TXT", "NA\x8BVE   .TXT", "ZZ      .TXT", "_URO~1  .TXT"}},
      {"B:caf\x82.*", {"CAF\x90    .TXT"}},
      {"B:CAF?.*", {"CAF\x90    .TXT"}},
      {"B:na\x8B*.*", {"NA\x8BVE   .TXT"}},
      {"B:donn\x82" "es/*.*", {"DEEP    .TXT"}},
  };
  const Drives d = drives();
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    for (const DirectoryMatch& m : search_directory(d, fs, c.pattern))
      shown.push_back(m.short_name.name + (m.short_name.ext[0] != ' ' ? "." : " ") + m.short_name.ext);
    EXPECT_EQ(shown, c.shown) << testing::PrintToString(c.pattern);
  }
  // The pattern has a small é, the listing a capital one, and the host name comes back as it is on
  // the disk.
  EXPECT_EQ(search_directory(d, fs, "B:caf\x82.txt").front().host_name, "caf\xC3\xA9.txt");
}

TEST_F(FilespecTest, DirectorySearchFailures) {
  const Drives d = drives();
  struct Case {
    const char* pattern;
    int code;
  };
  const Case cases[] = {
      {"B:*.*", error::FileNotFound},  // a directory holds no ordinary file
      {"B:*.XYZ", error::FileNotFound},
      {"B:missing/*.*", error::FileNotFound},
      {"Z:*.*", error::DiskNotReady},
      {"Q:*.*", error::DiskNotReady},
      {"R:*.*", error::DiskNotReady},
      {"B:a.b.c", error::BadFileNumber},
  };
  // Without the placeholder the disk holds nothing but the directory made next, so even *.* has
  // nothing to show.
  std::remove((disk / "placeholder").c_str());
  disk.write_file("sub/x.txt", "");  // a directory is not listed
  // A search without a match fails with File not found and does not return an empty list. The
  // other tests rely on this when they call front() on the result.
  for (const Case& c : cases) EXPECT_EQ(code_of([&] { search_directory(d, fs, c.pattern); }), c.code) << c.pattern;
}

TEST_F(FilespecTest, ListingOfTheCurrentDrive) {
  disk.write_file("here.txt", "");
  test::WorkingDirectory cwd(disk.path());
  std::vector<std::string> shown;
  // A default Drives has the working directory as its current drive, so no letter is needed.
  // placeholder has 11 letters and is shown as PLACEH~1, and typed() leaves out the padding.
  for (const DirectoryMatch& m : search_directory(Drives(), fs, "?*.*")) shown.push_back(m.short_name.typed());
  EXPECT_EQ(shown, (std::vector<std::string>{"HERE.TXT", "PLACEH~1"}));
}

}  // namespace
}  // namespace kestra
