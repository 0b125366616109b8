// The byte behaviour of the file channels: where lines end, what 0x00 and
// 0x1A do, when the end is reported, and what an output file holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "platform/channels.h"
#include "platform/failure.h"
#include "support/failure_code.h"
#include "support/record_model.h"
#include "support/temp_dir.h"

namespace kestra {
namespace {

using test::bytes;
using test::code_of;

// Small blocks put the block boundaries where the byte cases are.
constexpr std::size_t BlockSizes[] = {128, 256, 384, DefaultBlockSize};

// googletest builds a new fixture for every test, so each one starts with its own directory and
// file system object. The Channels objects are locals of the test bodies and of lines_of, and are
// therefore gone before dir and fs are destroyed.
class ChannelTest : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return dir / name; }

  // Every line of the file until at_end.
  std::vector<std::string> lines_of(const std::string& content, std::size_t block) {
    // Each call writes in.txt again, so one test can run many contents and block sizes in turn.
    dir.write_file("in.txt", content);
    Channels ch(fs, Drives(), block);
    ch.open_input(InputChannel, path("in.txt"));
    std::vector<std::string> lines;
    while (!ch.at_end(InputChannel)) {
      lines.push_back(ch.read_line(InputChannel));
      // A bound against an at_end that does not turn true: the comparison in the caller then fails
      // instead of the test hanging.
      if (lines.size() > 10000) break;
    }
    return lines;
  }

  test::TempDir dir;
  PosixFs fs;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// One input file and the lines it must give. The input is a std::string, not a C string, because
// many cases hold 0x00 bytes.
struct LineCase {
  const char* what;
  std::string input;
  std::vector<std::string> lines;
};

const std::vector<LineCase>& line_cases() {
  // Input is read in records of 128 bytes, the last filled up with 0x00. "abc" CR LF is 5 bytes,
  // so 123 bytes of fill follow; they are dropped one by one but still make one more, empty line.
  // A line also ends at 255 stored bytes: 200 x, 100 zeros and 56 y give 200 + 55 = 255 bytes, and
  // the last y starts the next line. The memory of a preceding LF ends with the line, so a CR
  // behind a full line that ended in LF is a line end again.
  static const std::vector<LineCase> cases = {
      {"two CR LF lines and the marker", bytes({0x61, 0x62, 0x63, 0x0D, 0x0A, 0x64, 0x65, 0x66, 0x0D, 0x0A, 0x1A}),
       {"abc", "def"}},
      {"lone CR ends a line", bytes({0x61, 0x0D, 0x62, 0x0D, 0x0A, 0x1A}), {"a", "b"}},
      {"lone LF is stored", bytes({0x61, 0x0A, 0x62, 0x0D, 0x0A, 0x1A}), {"a\nb"}},
      {"CR after LF is stored", bytes({0x61, 0x0A, 0x0D, 0x62, 0x0D, 0x0A, 0x1A}), {"a\n\rb"}},
      {"CR after a run of LFs is stored", bytes({0x61, 0x0A, 0x0A, 0x0D, 0x62, 0x0D, 0x1A}), {"a\n\n\rb"}},
      {"only the first CR after LF is stored", bytes({0x0A, 0x0D, 0x0D, 0x62, 0x0D, 0x1A}), {"\n\r", "b"}},
      {"0x00 between LF and CR breaks the run", bytes({0x61, 0x0A, 0x00, 0x0D, 0x62, 0x1A}), {"a\n", "b"}},
      {"0x00 is dropped", bytes({0x61, 0x00, 0x62, 0x0D, 0x0A, 0x1A}), {"ab"}},
      {"CR 00 LF: the 0x00 is given back, the LF stored",
       bytes({0x61, 0x0D, 0x00, 0x0A, 0x62, 0x0D, 0x0A, 0x1A}), {"a", "\nb"}},
      {"CR CR: an empty line between", bytes({0x61, 0x0D, 0x0D, 0x62, 0x1A}), {"a", "", "b"}},
      {"marker inside a line", bytes({0x61, 0x62, 0x63, 0x1A, 0x64, 0x65, 0x66}), {"abc"}},
      {"LF before the marker", bytes({0x61, 0x0A, 0x1A}), {"a\n"}},
      {"CR before the marker", bytes({0x61, 0x0D, 0x1A, 0x62}), {"a"}},
      {"marker first", bytes({0x1A, 0x61, 0x0D}), {}},
      {"empty file", "", {}},
      {"5 bytes without marker: the 0x00 fill is an empty line", bytes({0x61, 0x62, 0x63, 0x0D, 0x0A}),
       {"abc", ""}},
      {"128 bytes without marker: no empty line", repeat('x', 126) + "\r\n", {repeat('x', 126)}},
      {"128 bytes without CR", repeat('x', 128), {repeat('x', 128)}},
      {"300-byte line", repeat('x', 300) + "\r\n\x1A", {repeat('x', 255), repeat('x', 45)}},
      {"255-byte line then CR LF", repeat('x', 255) + "\r\n\x1A", {repeat('x', 255), ""}},
      {"255 bytes ending in LF, then CR: an empty line", repeat('x', 254) + "\n\r" + "y\x1A",
       {repeat('x', 254) + "\n", "", "y"}},
      {"255 bytes of which the last is a stored CR", repeat('x', 253) + "\n\r" + "y\x1A",
       {repeat('x', 253) + "\n\r", "y"}},
      {"0x00 is not counted towards 255", repeat('x', 200) + std::string(100, '\0') + repeat('y', 56) + "\r\x1A",
       {repeat('x', 200) + repeat('y', 55), "y"}},
      {"bytes 0x80 to 0xFF pass", bytes({0x8D, 0x0A, 0xFF, 0x0D, 0x1A}), {"\x8D\n\xFF"}},
      {"marker in the second record", repeat('x', 130) + "\x1A" + "zz", {repeat('x', 130)}},
      {"marker as the 128th byte", repeat('x', 127) + "\x1A" + "zz", {repeat('x', 127)}},
      {"marker as the 129th byte", repeat('x', 128) + "\x1A" + "zz", {repeat('x', 128)}},
      {"CR at 128, LF at 129", repeat('x', 127) + "\r\n" + "y\x1A", {repeat('x', 127), "y"}},
      {"LF at 128, CR at 129", repeat('x', 127) + "\n\r" + "y\x1A", {repeat('x', 127) + "\n\ry"}},
      {"CR as the last byte of a whole record", repeat('x', 127) + "\r", {repeat('x', 127)}},
      {"CR as the last byte, 0x00 fill behind it", repeat('x', 126) + "\r", {repeat('x', 126), ""}},
  };
  return cases;
}

TEST_F(ChannelTest, ReadLineCases) {
  // The block size must not show in the result. In "CR at 128, LF at 129" with blocks of 128, the
  // LF comes with the next block and still has to be taken as part of the line end before it.
  for (const LineCase& c : line_cases())
    for (std::size_t block : BlockSizes)
      EXPECT_EQ(lines_of(c.input, block), c.lines) << c.what << ", block " << block;
}

// With a lone LF as a line end too (the --lf form of text written on Unix):
// CR, LF and CR LF each end one line; the rest as the channel's own rule.
const LineCase LfLineCases[] = {
    {"LF, CR LF and CR each end a line", "a\nb\r\nc\rd\x1A", {"a", "b", "c", "d"}},
    {"LF CR is two line ends", "a\n\rb\x1A", {"a", "", "b"}},
    {"LF LF: an empty line between", "a\n\nb\x1A", {"a", "", "b"}},
    {"CR 00 LF: the 0x00 is given back, the LF ends an empty line", bytes({0x61, 0x0D, 0x00, 0x0A, 0x62, 0x1A}),
     {"a", "", "b"}},
    {"0x00 is dropped", bytes({0x61, 0x00, 0x62, 0x0A, 0x1A}), {"ab"}},
    {"LF before the marker", "a\n\x1A", {"a"}},
    {"a 5-byte file: the 0x00 fill is an empty line", "abc\n", {"abc", ""}},
    {"300-byte line", repeat('x', 300) + "\n\x1A", {repeat('x', 255), repeat('x', 45)}},
    {"255-byte line then LF", repeat('x', 255) + "\ny\x1A", {repeat('x', 255), "", "y"}},
    {"LF at 128, CR at 129", repeat('x', 127) + "\n\r" + "y\x1A", {repeat('x', 127), "", "y"}},
    {"CR at 128, LF at 129", repeat('x', 127) + "\r\n" + "y\x1A", {repeat('x', 127), "y"}},
};

// Compared with the plain read_line, an LF is not stored here but ends the line, so a CR behind it
// no longer belongs to the text: "a", LF, CR, "b" gives three lines, the middle one empty.
TEST_F(ChannelTest, ReadLineWithLfLineEnds) {
  for (const LineCase& c : LfLineCases) {
    for (std::size_t block : BlockSizes) {
      dir.write_file("in.txt", c.input);
      Channels ch(fs, Drives(), block);
      ch.open_input(InputChannel, path("in.txt"));
      // The line-end choice is an argument of the stream's read_line, so this test goes through
      // the stream and not through the channel number.
      InputStream& in = ch.input(InputChannel);
      std::vector<std::string> lines;
      while (!in.at_end() && lines.size() < 100) lines.emplace_back(in.read_line(LineEnd::cr_or_lf));
      EXPECT_EQ(lines, c.lines) << c.what << ", block " << block;
    }
  }
}

TEST_F(ChannelTest, ReadLineAtTheEndIsInputPastEnd) {
  // The end is reached in three ways: by a file without bytes, by a marker in first place, and by
  // a marker after one line. Only the third enters the reading loop below.
  for (const std::string& content : {std::string(), bytes({0x1A, 0x61}), bytes({0x61, 0x1A})}) {
    dir.write_file("in.txt", content);
    Channels ch(fs, Drives(), 128);
    ch.open_input(InputChannel, path("in.txt"));
    while (!ch.at_end(InputChannel)) ch.read_line(InputChannel);
    try {
      ch.read_line(InputChannel);
      // Reached only if read_line returned; without it a missing exception would pass unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.code(), error::InputPastEnd);
    }
    // The failed read leaves the channel open and still at its end.
    EXPECT_TRUE(ch.at_end(InputChannel));
  }
}

TEST_F(ChannelTest, ReadCharDeliversTheFillAndThenTheMarkerForGood) {
  dir.write_file("in.txt", bytes({0x61, 0x62, 0x63, 0x0D, 0x0A}));
  Channels ch(fs, Drives());
  ch.open_input(InputChannel, path("in.txt"));
  std::string got;
  while (!ch.at_end(InputChannel)) got += ch.read_char(InputChannel);
  // read_char hands out the 0x00 bytes that read_line drops: 5 bytes of content and 123 of fill
  // make the record of 128.
  EXPECT_EQ(got, bytes({0x61, 0x62, 0x63, 0x0D, 0x0A}) + std::string(123, '\0'));
  // Past the end read_char does not fail but gives the marker again on each call, even though this
  // file holds no marker of its own.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ch.read_char(InputChannel), "\x1A");
  EXPECT_TRUE(ch.at_end(InputChannel));
}

TEST_F(ChannelTest, ReadCharTakesTheMarkerAndNothingBehindIt) {
  dir.write_file("in.txt", bytes({0x61, 0x1A, 0x62, 0x63}));
  Channels ch(fs, Drives());
  ch.open_input(InputChannel, path("in.txt"));
  EXPECT_FALSE(ch.at_end(InputChannel));
  EXPECT_EQ(ch.read_char(InputChannel), "a");
  // at_end looks ahead: it is true as soon as the marker is next, before anything has taken it.
  EXPECT_TRUE(ch.at_end(InputChannel));
  EXPECT_EQ(ch.read_char(InputChannel), "\x1A");
  // The second read gives the marker again and not the "b" behind it, so the marker is not stepped
  // over.
  EXPECT_EQ(ch.read_char(InputChannel), "\x1A");
  EXPECT_TRUE(ch.at_end(InputChannel));
  // At the same place where read_char still returns the marker, read_line throws.
  EXPECT_THROW(ch.read_line(InputChannel), Failure);
}

TEST_F(ChannelTest, AvailableStopsAtTheMarkerAndTheBlockEnd) {
  dir.write_file("in.txt", repeat('x', 300) + "\x1A" + "tail");
  Channels ch(fs, Drives(), 128);
  ch.open_input(InputChannel, path("in.txt"));
  InputStream& in = ch.input(InputChannel);
  std::vector<std::size_t> runs;
  std::string got;
  // An empty span is the sign of the end. available does not move the position itself; without the
  // consume call the loop would see the same run again.
  for (auto span = in.available(); !span.empty(); span = in.available()) {
    runs.push_back(span.size());
    got.append(reinterpret_cast<const char*>(span.data()), span.size());
    in.consume(span.size());
  }
  EXPECT_EQ(got, repeat('x', 300));
  // 300 bytes in blocks of 128 are two full runs and 44 bytes. The marker cuts the third run
  // short, so neither it nor "tail" is ever offered.
  EXPECT_EQ(runs, (std::vector<std::size_t>{128, 128, 44}));
  EXPECT_TRUE(in.at_end());
  // The position counts the bytes consumed; the marker is not among them.
  EXPECT_EQ(in.position(), 300u);
}

// The channels against the one-record model on many generated files: every
// read agrees, whatever the block size and wherever its boundaries fall.
TEST_F(ChannelTest, ReadsAgreeWithTheRecordModel) {
  // The seed is fixed, so a failing round number names the same file in every run.
  std::mt19937 random(20240611);
  // Repeated entries make a byte more frequent. The marker must stay last: rounds without it draw
  // from one entry fewer, which leaves out just the last.
  const std::string alphabet = bytes({'a', 'a', 'a', 'b', 0x0D, 0x0D, 0x0A, 0x0A, 0x00, 0x1A});
  for (int round = 0; round < 400; ++round) {
    std::string content(random() % 700, '\0');
    // Rounds 0, 4, 8 and so on may hold markers. In the others the end comes from the file's
    // length and the 0x00 fill.
    const bool with_marker = round % 4 == 0;
    for (char& c : content) {
      c = alphabet[random() % (alphabet.size() - (with_marker ? 0 : 1))];
      // Long plain runs reach the 255-byte limit.
      if (round % 3 == 0 && random() % 8 != 0) c = 'x';
    }
    dir.write_file("in.txt", content);
    for (std::size_t block : {std::size_t{128}, std::size_t{256}, std::size_t{384}}) {
      // The model and the channel start afresh for each block size, over the same content.
      test::InputRecordModel model(content);
      Channels ch(fs, Drives(), block);
      ch.open_input(InputChannel, path("in.txt"));
      InputStream& in = ch.input(InputChannel);
      // Seeded by the round, so all three block sizes get the same draws and differ only in where
      // their blocks end.
      std::minstd_rand ops(round);
      // The longest content is 699 bytes, or 768 with the fill, so 2000 steps are enough to reach
      // the end and leave by the break below.
      for (int step = 0; step < 2000; ++step) {
        const bool end = model.at_end();
        // ASSERT and not EXPECT: after one difference the stream and the model are out of step,
        // and every later comparison would fail as well.
        ASSERT_EQ(in.at_end(), end) << "round " << round << " block " << block << " step " << step;
        // available must be empty exactly when at_end is true, since callers may use either as the
        // sign of the end.
        ASSERT_EQ(in.available().empty(), end);
        if (end) {
          // One read at the end checks that both give the same character there.
          EXPECT_EQ(in.read_char(), model.read_char());
          break;
        }
        switch (ops() % 4) {
          case 0:
            ASSERT_EQ(in.read_line(), model.read_line()) << "round " << round << " step " << step;
            break;
          case 3:
            ASSERT_EQ(in.read_line(LineEnd::cr_or_lf), model.read_line(LineEnd::cr_or_lf))
                << "round " << round << " step " << step;
            break;
          case 1:
            ASSERT_EQ(in.read_char(), model.read_char()) << "round " << round << " step " << step;
            break;
          default: {
            auto span = in.available();
            // Between 1 and 40 bytes, but no more than the span holds. Taking only part of a run
            // makes the next operation start in the middle of a block.
            const std::size_t n = std::min<std::size_t>(span.size(), ops() % 40 + 1);
            // The span is compared byte by byte with the model's read_char, which also moves the
            // model on by the n bytes that consume then takes from the stream.
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(span[i], model.read_char());
            in.consume(n);
          }
        }
      }
    }
  }
}

// The expected file is given whole, with the marker and whatever fills the last record behind it.
struct WriteCase {
  const char* what;
  std::vector<std::string> texts;  // each one write_text
  std::string file;
};

TEST_F(ChannelTest, WriteCases) {
  // Neighbouring bytes differ, so a stale byte taken from the wrong offset shows up in the
  // comparison. A record of one repeated letter would hide that.
  const std::string record = [] {
    std::string r;
    for (int i = 0; i < 128; ++i) r.push_back(static_cast<char>('A' + i % 26));
    return r;
  }();
  // Closing adds one marker and fills up to 128 bytes with what the record before held at the same
  // offsets, or with 0x00 if there was none. For 130 bytes the second record is "12", the marker
  // and then bytes 3 to 127 of the first. Text that fills its records exactly still gets a further
  // record for the marker.
  const WriteCase cases[] = {
      {"nothing written", {}, "\x1A" + std::string(127, '\0')},
      {"127 bytes: the marker fills the record", {repeat('x', 127)}, repeat('x', 127) + "\x1A"},
      {"exactly 128 bytes: a second record shows the first",
       {record},
       record + "\x1A" + record.substr(1)},
      {"130 bytes", {record, "12"}, record + "12\x1A" + record.substr(3)},
      {"256-byte text, no line end added", {repeat('y', 256)},
       repeat('y', 256) + "\x1A" + repeat('y', 127)},
      {"an own 0x1A gets one more", {"ab\x1A"}, "ab\x1A\x1A" + std::string(124, '\0')},
      {"third record shows the second", {repeat('a', 128) + record + "z"},
       repeat('a', 128) + record + "z\x1A" + record.substr(2)},
  };
  for (const WriteCase& c : cases)
    for (std::size_t block : BlockSizes) {
      // Each case opens the same out.ws again, so it also depends on opening to discard the file
      // of the case before.
      Channels ch(fs, Drives(), block);
      ch.open_output(OutputChannel, path("out.ws"));
      for (const std::string& t : c.texts) ch.write_text(OutputChannel, t);
      ch.close_channel(OutputChannel);
      // The file is compared only after the close, because the marker and the fill are written
      // then.
      EXPECT_EQ(dir.read_file("out.ws"), c.file) << c.what << ", block " << block;
      EXPECT_FALSE(ch.is_open(OutputChannel));
    }
}

TEST_F(ChannelTest, WriteLineAddsCrLf) {
  Channels ch(fs, Drives());
  ch.open_output(OutputChannel, path("out.txt"));
  ch.write_line(OutputChannel, "");
  ch.write_line(OutputChannel, "ab");
  // A byte written straight to the stream goes between the channel's own writes, in order and
  // unchanged.
  ch.output(OutputChannel).write_byte(0x8D);
  // 2 bytes for the empty line, 4 for "ab" with its CR LF and 1 for 0x8D. The count is taken
  // before closing, so the marker is not in it.
  EXPECT_EQ(ch.output(OutputChannel).bytes_written(), 7u);
  ch.close_all();
  EXPECT_EQ(dir.read_file("out.txt"), "\r\nab\r\n\x8D\x1A" + std::string(120, '\0'));
}

// Generated write sequences against the one-record model, so the stale
// bytes of the last record come out right at every block boundary.
TEST_F(ChannelTest, WritesAgreeWithTheRecordModel) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> texts(random() % 12);
    for (std::string& t : texts) {
      // Even rounds write texts of up to 59 bytes, so that several share a record; odd rounds go
      // up to 299, so that one text can cross several. Empty texts occur in both.
      t.resize(random() % (round % 2 ? 300 : 60));
      // All 256 values occur, 0x00 and 0x1A among them: writing must treat neither as special.
      for (char& c : t) c = static_cast<char>(random() % 256);
    }
    for (std::size_t block : {std::size_t{128}, std::size_t{256}, std::size_t{384}}) {
      test::OutputRecordModel model;
      Channels ch(fs, Drives(), block);
      ch.open_output(OutputChannel, path("out.ws"));
      for (const std::string& t : texts) {
        ch.write_text(OutputChannel, t);
        model.write_text(t);
      }
      ch.close_all();
      ASSERT_EQ(dir.read_file("out.ws"), model.close()) << "round " << round << " block " << block;
    }
  }
}

TEST_F(ChannelTest, OpenOutputReplacesAnExistingFile) {
  dir.write_file("old.ws", repeat('q', 1000));
  Channels ch(fs, Drives());
  ch.open_output(OutputChannel, path("old.ws"));
  EXPECT_EQ(dir.read_file("old.ws"), "");  // empty from the open on
  ch.close_channel(OutputChannel);
  // The fill is 0x00 and not the old q bytes: stale bytes come from what this channel wrote, not
  // from the replaced file.
  EXPECT_EQ(dir.read_file("old.ws"), "\x1A" + std::string(127, '\0'));
}

// What each operation does on a channel in the wrong state.
TEST_F(ChannelTest, ChannelStateFailures) {
  dir.write_file("in.txt", "abc\r\n");
  Channels ch(fs, Drives());
  // The cases below count on this state: 1 is open for input, 2 for output, and 3 stays closed.
  ch.open_input(1, path("in.txt"));
  ch.open_output(2, path("out.txt"));
  struct Case {
    const char* what;
    std::function<void()> action;
    int code;
  };
  // The code depends on the operation as well as the state. Reading from an output channel is
  // InputPastEnd, while at_end or writing in the wrong mode is BadFileMode. The name "a.b.c" on
  // the open channel 1 gives BadFileNumber and not FileAlreadyOpen, so the name is checked first.
  // Code 0 stands for no failure.
  const Case cases[] = {
      {"at_end on a closed channel", [&] { ch.at_end(3); }, error::BadFileNumber},
      {"read_line on a closed channel", [&] { ch.read_line(3); }, error::BadFileNumber},
      {"read_char on a closed channel", [&] { ch.read_char(3); }, error::BadFileNumber},
      {"write_text on a closed channel", [&] { ch.write_text(3, "x"); }, error::BadFileNumber},
      {"write_line on a closed channel", [&] { ch.write_line(3, "x"); }, error::BadFileNumber},
      {"channel 0", [&] { ch.open_input(0, path("in.txt")); }, error::BadFileNumber},
      {"channel 128", [&] { ch.open_output(128, path("x")); }, error::BadFileNumber},
      {"at_end on output", [&] { ch.at_end(2); }, error::BadFileMode},
      {"write_text on input", [&] { ch.write_text(1, "x"); }, error::BadFileMode},
      {"write_line on input", [&] { ch.write_line(1, ""); }, error::BadFileMode},
      {"output() of input", [&] { ch.output(1); }, error::BadFileMode},
      {"read_line on output", [&] { ch.read_line(2); }, error::InputPastEnd},
      {"read_char on output", [&] { ch.read_char(2); }, error::InputPastEnd},
      {"input() of output", [&] { ch.input(2); }, error::InputPastEnd},
      {"open_input on an open channel", [&] { ch.open_input(1, path("in.txt")); }, error::FileAlreadyOpen},
      {"open_output on an open channel", [&] { ch.open_output(1, path("new.txt")); }, error::FileAlreadyOpen},
      {"bad name before an open channel", [&] { ch.open_input(1, "a.b.c"); }, error::BadFileNumber},
      {"close of a closed channel", [&] { ch.close_channel(99); }, 0},
      {"close of channel 0", [&] { ch.close_channel(0); }, error::BadFileNumber},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(c.action), c.code) << c.what;
  // The open check must come before the file is created, or the refused open_output would leave an
  // empty new.txt behind.
  EXPECT_FALSE(dir.exists("new.txt"));
  EXPECT_EQ(ch.read_line(1), "abc");  // the failures left both channels as they were
  ch.close_all();
  EXPECT_FALSE(ch.is_open(1));
  EXPECT_FALSE(ch.is_open(2));
  // Closing when nothing is open must not throw; an exception here would fail the test.
  ch.close_all();
}

TEST_F(ChannelTest, AFailedOpenLeavesTheChannelClosed) {
  Channels ch(fs, Drives());
  EXPECT_EQ(code_of([&] { ch.open_input(1, path("missing.txt")); }), error::FileNotFound);
  EXPECT_FALSE(ch.is_open(1));
  dir.write_file("in.txt", "x");
  // The same channel number can be used again after the failed open.
  ch.open_input(1, path("in.txt"));
  EXPECT_TRUE(ch.is_open(1));
}

TEST_F(ChannelTest, ManyChannelsAtOnce) {
  Channels ch(fs, Drives(), 128);
  // All channels are open before the first write, so each must keep its own buffer and file; a
  // shared one would mix up the numbers.
  for (int n = 1; n <= ChannelCount; ++n) ch.open_output(n, path(std::string("f").append(std::to_string(n))));
  for (int n = 1; n <= ChannelCount; ++n) ch.write_text(n, std::to_string(n));
  ch.close_all();
  EXPECT_EQ(dir.read_file("f127"), "127\x1A" + std::string(124, '\0'));
}

// Standard input and output for the command line: a pipe delivers its bytes
// in pieces, and the records come out the same.
TEST_F(ChannelTest, StreamsOverADescriptor) {
  int in_pipe[2], out_pipe[2];
  ASSERT_EQ(pipe(in_pipe), 0);
  ASSERT_EQ(pipe(out_pipe), 0);
  // 300 + 2 + 5 bytes are 307, which leaves 77 bytes of 0x00 fill in the third record; they give
  // the empty last line expected below.
  const std::string content = repeat('x', 300) + "\r\n" + "end\r\n";
  std::thread writer([&] {
    for (std::size_t i = 0; i < content.size(); i += 7) {
      // Pieces of 7 bytes do not divide 128, so a read that returns few bytes must be continued
      // and not taken for the end of the input.
      const std::string piece = content.substr(i, 7);
      if (write(in_pipe[1], piece.data(), piece.size()) < 0) break;
    }
    // The reading side sees the end of the pipe only when its write end is closed; until then
    // at_end would wait for more.
    close(in_pipe[1]);
  });
  std::string written;
  std::thread reader([&] {
    char buf[512];
    for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;) written.append(buf, static_cast<std::size_t>(n));
  });
  {
    // An adopted descriptor belongs to the stream by default. The inner scope therefore closes
    // both pipe ends, and closing the output end is what lets the reader thread finish.
    InputStream in(PosixFs::adopt(in_pipe[0]), 128);
    OutputStream out(PosixFs::adopt(out_pipe[1]), 128);
    std::vector<std::string> lines;
    while (!in.at_end()) lines.emplace_back(in.read_line());
    // This has to stay an EXPECT: an ASSERT would return while both threads are still joinable,
    // and destroying a joinable std::thread ends the program.
    EXPECT_EQ(lines, (std::vector<std::string>{repeat('x', 255), repeat('x', 45), "end", ""}));
    out.write_text("abc");
    out.close();
  }
  // The joins come after the scope, since the reader waits for the output end to close. Only after
  // its join may this thread look at written.
  writer.join();
  reader.join();
  EXPECT_EQ(written, "abc\x1A" + std::string(124, '\0'));
}

TEST_F(ChannelTest, AnAdoptedDescriptorCanBeLeftOpen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    // With false the caller keeps the descriptor, and the stream still writes its marker and fill
    // but does not close it.
    OutputStream out(PosixFs::adopt(fds[1], false));
    out.close();
  }
  // On a closed descriptor write would return -1. Nothing has been read yet, but the 128 bytes and
  // this one fit into the pipe's buffer.
  EXPECT_EQ(write(fds[1], "z", 1), 1);  // still open
  close(fds[1]);
  std::string got(200, '\0');
  // Both writes are already in the pipe, so one read returns all 129 bytes, and the string is cut
  // from 200 to that length.
  got.resize(static_cast<std::size_t>(read(fds[0], got.data(), got.size())));
  close(fds[0]);
  EXPECT_EQ(got, "\x1A" + std::string(127, '\0') + "z");
}

}  // namespace
}  // namespace kestra
