// Detection by content: the header of a release 5+ document, then the
// signs that tell a 3.x/4.x document from text, text from binary data.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/detect.h"
#include "from_wordstar/peeked_file.h"
#include "support/memory_files.h"
#include "support/reader_harness.h"
#include "support/ws5_fixtures.h"

namespace kestra {
namespace {

using namespace std::string_literals;

Detection detect_bytes(const std::string& bytes) {
  // The flag says that these bytes are the whole file, as PeekedFile's whole() does in the last
  // test.
  return detect({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, true);
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so these bytes are the same on
  // every platform. A distribution would not promise that.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

struct Case {
  const char* name;
  std::string file;
  DocumentKind kind;
};

// Many entries are pairs that differ in one respect. The text before the 1Ah and the mark itself
// take 14 bytes: 100 random bytes after them stay within one 128-byte record and are ignored, 4096
// run past it and make the file binary. "Hello", its line end and 121 zeros fill exactly 128
// bytes. Literals with zero bytes inside need the s suffix, or they would end at the first zero.
const Case Cases[] = {
    {"PROJECT.WS", test::test_data("PROJECT.WS"), DocumentKind::ws4},
    {"release 5.0 header", test::ws5_header(0x50, "EPSON") + "Text", DocumentKind::ws5},
    {"release 7.0 header, nothing after it", test::ws5_header(0x70, ""), DocumentKind::ws5},
    {"a header of an unknown release", test::ws5_header(0x41, "X") + "Text", DocumentKind::ws5},
    {"the letter", test::letter_55(), DocumentKind::ws5},
    {"a header without its end is no header", test::ws5_header(0x55, "X").substr(0, 127) + "!",
     DocumentKind::binary},
    {"a header cut short is no header", test::ws5_header(0x55, "X").substr(0, 100),
     DocumentKind::binary},
    {"word ends and soft returns",
     repeat("Thi\xF3 i\xF3 \xE1 tes\xF4 \x8D\nof wor\xE4\xF3 an\xE4 line\xF3.\r\n", 20),
     DocumentKind::ws4},
    {"one soft return", "Two lines \x8D\nof text.\r\n", DocumentKind::ws4},
    {"7-bit with dot commands", ".he Report\r\n.pa\r\nText only.\r\n", DocumentKind::ws4},
    {"7-bit with print codes", "Some \x02" "bold\x02 text.\r\n", DocumentKind::ws4},
    {"7-bit with an extended character", "Caf\x1B\x82\x1C au lait.\r\n", DocumentKind::ws4},
    {"French in code page 437",
     repeat("Le caf\x82 est tr\x8As bon, \x87" "a va? \x90t\x82 bient\x93t.\r\n", 30),
     DocumentKind::cp437_text},
    {"German in code page 437, sharp s before spaces",
     repeat("Stra\xE1" "e und Fu\xE1 gr\x94\xE1" "er f\x81r \x84pfel.\r\n", 30), DocumentKind::cp437_text},
    {"a line-drawn menu",
     "\xC9" + repeat("\xCD", 40) + "\xBB\r\n" + repeat("\xBA Menu item one" + std::string(25, ' ') + "\xBA\r\n", 10) +
         "\xC8" + repeat("\xCD", 40) + "\xBC\r\n",
     DocumentKind::cp437_text},
    {"ASCII text", "Plain text\r\nwith lines.\r\n\x1A", DocumentKind::cp437_text},
    {"empty", "", DocumentKind::cp437_text},
    {"UTF-8", repeat("Привет, мир! Это проверка текста. 日本語\n", 50), DocumentKind::utf8_text},
    {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFHello\n", DocumentKind::utf8_text},
    {"UTF-8 with one stray byte", "Gr\xC3\xBC\xC3\x9F" "e \x82\n", DocumentKind::cp437_text},
    {"random data", random_bytes(65536, 1), DocumentKind::binary},
    {"a program", repeat("\x4D\x5A\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xFF\xFF\x00\x00"s, 100),
     DocumentKind::binary},
    {"UTF-16 text", repeat("H\0e\0l\0l\0o\0\r\0\n\0"s, 40), DocumentKind::binary},
    {"text, 1Ah, and its record's old buffer", "Hello world\r\n\x1A" + random_bytes(100, 2),
     DocumentKind::cp437_text},
    {"text, 1Ah, and data past its record", "Hello world\r\n\x1A" + random_bytes(4096, 3),
     DocumentKind::binary},
    {"text and the fill of its last record", "Hello\r\n" + std::string(121, '\0'),
     DocumentKind::cp437_text},
};

TEST(Detect, TellsTheKindByContent) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kind_id(detect_bytes(c.file).kind), kind_id(c.kind));
  }
}

// Read through a source, in blocks of any size, detection sees the same
// start and takes nothing from it.
TEST(Detect, LooksAtTheSourceWithoutTakingFromIt) {
  const std::string project = test::test_data("PROJECT.WS");
  // One-byte blocks make detection gather its start from many reads, and the result must not
  // depend on that.
  for (std::size_t block : {std::size_t{1}, std::size_t{100}, ByteSource::DefaultBlockSize}) {
    SCOPED_TRACE(block);
    ByteSource source(std::make_unique<test::MemoryInput>(project), block);
    const Detection d = detect(source);
    EXPECT_EQ(d.kind, DocumentKind::ws4);
    // Holds only while the fixture is no longer than DetectionPrefix, since detection examines no
    // more than that.
    EXPECT_EQ(d.signs.examined, project.size());
    // The conversion that follows must still be able to read the file from its first byte.
    EXPECT_EQ(source.position(), 0u);
    EXPECT_EQ(d.signs.soft_returns, detect_bytes(project).signs.soft_returns);
  }
}

// The kind is judged on the file's start: signs that come only later do
// not change it, so a conversion can choose its reading before it writes.
TEST(Detect, JudgesOnTheStartOnly) {
  // A line is 18 bytes, and the extra one carries the plain part past the prefix whatever the
  // division leaves over: for a prefix of 100, 100 / 18 + 1 = 6 lines make 108 bytes. The soft
  // returns after it would otherwise make the file ws4.
  const std::string file = repeat("Plain text line.\r\n", DetectionPrefix / 18 + 1) +
                           repeat("wor\xE4 \x8D\n", 1000);
  ByteSource source(std::make_unique<test::MemoryInput>(file));
  const Detection d = detect(source);
  EXPECT_EQ(d.kind, DocumentKind::cp437_text);
  EXPECT_EQ(d.signs.examined, DetectionPrefix);
  EXPECT_EQ(d.signs.soft_returns, 0u);
}

struct HeaderCase {
  std::uint8_t version;
  const char* release;
  std::string driver;
  const char* driver_shown;
};

TEST(Detect, ReadsTheHeader) {
  // The two hex digits of the version give the release, 55h being 5.5. Version 45h has a valid
  // header but an empty release. In the last driver name the control byte is shown as a question
  // mark and the trailing spaces are dropped.
  const HeaderCase cases[] = {
      {0x50, "5.0", "EPSON", "EPSON"},   {0x55, "5.5", "HPLASER", "HPLASER"},
      {0x60, "6.0", "POSTSCRP", "POSTSCRP"}, {0x70, "7.0", "NINECHARS", "NINECHARS"},
      {0x45, "", "", ""},                {0x55, "5.5", "A\x01" "B  ", "A?B"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.driver);
    // The bytes of the style library value differ from one another and one is 80h, so a wrong byte
    // order or a sign extension would change the result.
    const std::string file = test::ws5_header(c.version, c.driver, 0x00010280);
    const Detection d = detect_bytes(file);
    // An assertion that ends the test, because the lines below dereference the header.
    ASSERT_TRUE(d.header.has_value());
    EXPECT_EQ(d.header->version, c.version);
    EXPECT_EQ(d.header->release, c.release);
    EXPECT_EQ(d.header->printer_driver, c.driver_shown);
    EXPECT_EQ(d.header->style_library, 0x00010280u);
  }
  // Eleven bytes, 5 to 15, are overwritten, yet only nine may come back: the name's length is
  // bounded even when nothing ends it.
  std::string no_zero = test::ws5_header(0x55, "");
  for (int i = 5; i < 16; ++i) no_zero[i] = 'Z';  // no zero ends the name: nine bytes are taken
  EXPECT_EQ(detect_bytes(no_zero).header->printer_driver, "ZZZZZZZZZ");
}

// A sequence is 1Dh, a two-byte count with the low byte first, the type, the data, the count again
// and a closing 1Dh. The count covers what follows its first copy: "abc" gives 1 + 3 + 2 + 1 = 7,
// and 10 bytes in all.
TEST(Detect, ChecksSequencesByTheirCount) {
  using test::sequence;
  const auto check = [](const std::string& s) {
    return check_sequence({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  // Bytes after the closing mark belong to the text and do not matter to the check.
  EXPECT_EQ(check(sequence(0x02, "abc") + "more").fault, SequenceFault::none);
  EXPECT_EQ(check(sequence(0x02, "abc")).length(), 10u);
  EXPECT_EQ(check(sequence(0x03, "")).fault, SequenceFault::none);
  EXPECT_EQ(check(test::ws5_header(0x55, "X")).type, 0x00);
  // The file header is itself a sequence, of type 0, and fills exactly HeaderSize bytes.
  EXPECT_EQ(check(test::ws5_header(0x55, "X")).length(), HeaderSize);
  EXPECT_EQ(check("\x1D\x05"s).fault, SequenceFault::past_end);
  // The smallest count is 4, for the type, the second count and the closing mark, so 3 is refused
  // even though both copies agree.
  EXPECT_EQ(check("\x1D\x03\x00\x01\x03\x00\x1D"s).fault, SequenceFault::too_short);
  // Only the closing mark is cut off. That counts as running past the end, while another byte in
  // its place, as in the 1Ch case below, is a missing mark.
  EXPECT_EQ(check(sequence(0x02, "abc").substr(0, 9)).fault, SequenceFault::past_end);
  EXPECT_EQ(check("\x1D\x05\x00\x02" "a\x06\x00\x1D"s).fault, SequenceFault::count_mismatch);
  EXPECT_EQ(check("\x1D\x05\x00\x02" "a\x05\x00\x1C"s).fault, SequenceFault::no_closing_mark);
  EXPECT_EQ(sequence_name(0x03), "footnote");
  EXPECT_EQ(sequence_name(0x0D), "paragraph_number");
  // A type without a name of its own is shown by its number, in two upper-case hex digits.
  EXPECT_EQ(sequence_name(0x12), "type_12h");
  EXPECT_EQ(sequence_name(0xFF), "type_FFh");
}

// The classic forms read through a channel: the file's start is read ahead
// for detection and read again, the channel seeing every byte as before.
TEST(Detect, ReadsAheadForAChannelAndGivesTheBytesAgain) {
  const std::string project = test::test_data("PROJECT.WS");
  struct Peek {
    std::size_t count;
    std::optional<std::size_t> fail_at;
  };
  // The peeks stop inside the file or ask for more than it holds, and some sources fail at byte
  // 30000. A failure met while peeking must be kept back until the bytes before it have been read
  // again.
  for (const Peek& peek : {Peek{100, {}}, Peek{DetectionPrefix, {}}, Peek{100000, {}},
                           Peek{DetectionPrefix, 30000}, Peek{100, 30000}}) {
    SCOPED_TRACE(peek.count);
    auto file = std::make_unique<PeekedFile>(std::make_unique<test::MemoryInput>(project, peek.fail_at),
                                             peek.count);
    // The file is known to be whole only when the peek asked for more bytes than there are and no
    // read failed. A peek of exactly the file's size would not show that nothing follows.
    EXPECT_EQ(file->whole(), peek.count > project.size() && !peek.fail_at);
    EXPECT_EQ(detect(file->start(), file->whole()).kind, DocumentKind::ws4);
    std::string again;
    for (;;) {
      // An odd size, so that reads straddle the seam between peeked bytes and the rest. With a
      // peek of 100, the first read takes 100 from the peek and 677 from the source.
      std::uint8_t block[777];
      const IoResult r = file->read(block);
      // The bytes are added before the error is looked at, since a failing read may also bring
      // bytes.
      again.append(reinterpret_cast<const char*>(block), r.bytes);
      if (r.error != 0) {
        EXPECT_EQ(r.error, EIO);
        break;
      }
      // A short read is taken as the end, so read must fill the block across the seam. If it
      // stopped where the peeked bytes run out, this loop would end early and the comparison below
      // would fail.
      if (r.bytes < sizeof block) break;
    }
    // Without a failure this is the whole file, otherwise exactly the bytes before the failure,
    // with none lost or given twice.
    EXPECT_EQ(again, project.substr(0, peek.fail_at.value_or(project.size())));
  }
}

}  // namespace
}  // namespace kestra
