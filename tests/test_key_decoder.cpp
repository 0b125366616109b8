/*
 * Feeds terminal bytes to a KeyDecoder and compares the keys it gives back, written as text, with
 * tables of expected keys. The tests supply every time themselves as an offset from a fixed start,
 * so nothing sleeps and timing limits are tested to the millisecond. Bytes go in with add(),
 * timeout() settles what is still pending, and the keys are then drained in order. The same table
 * of sequences is run whole, cut in two and byte by byte, since a read may end anywhere. Random
 * bytes at the end check the form of the keys rather than their values.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/key_names.h"

namespace kestra {
namespace {

using namespace std::chrono_literals;
using time_point = KeyDecoder::time_point;

const time_point T0{std::chrono::hours(1)};

// Keys as text: an extended key by its name (<ctrl-left>), a control or
// high byte as \xNN.
std::string take_all(KeyDecoder& d) {
  // Taking a key removes it, so a second call on the same decoder returns just the keys that came
  // since; the lone Esc test relies on this.
  std::string out;
  while (d.has_key()) out += key_name(d.take_key());
  return out;
}

// The codes the PC's keyboard gives, which programs written for it test for.
TEST(ScanCodes, AreThoseOfThePcKeyboard) {
  struct Case {
    PcKey key;
    Modifier modifier;
    int code;
  };
  // The codes do not follow from one formula: F1 to F10 run from 59 to 68, but F11 is 133, not 69.
  // Shift leaves the left arrow at 75, while Ctrl gives it 115.
  const Case cases[] = {
      {PcKey::F1, Modifier::None, 59},     {PcKey::F10, Modifier::None, 68},
      {PcKey::F11, Modifier::None, 133},   {PcKey::F1, Modifier::Shift, 84},
      {PcKey::F1, Modifier::Ctrl, 94},     {PcKey::F1, Modifier::Alt, 104},
      {PcKey::Home, Modifier::None, 71},   {PcKey::Up, Modifier::None, 72},
      {PcKey::PgUp, Modifier::None, 73},   {PcKey::Left, Modifier::None, 75},
      {PcKey::Right, Modifier::None, 77},  {PcKey::End, Modifier::None, 79},
      {PcKey::Down, Modifier::None, 80},   {PcKey::PgDn, Modifier::None, 81},
      {PcKey::Ins, Modifier::None, 82},    {PcKey::Del, Modifier::None, 83},
      {PcKey::Left, Modifier::Ctrl, 115},  {PcKey::Right, Modifier::Ctrl, 116},
      {PcKey::End, Modifier::Ctrl, 117},   {PcKey::PgDn, Modifier::Ctrl, 118},
      {PcKey::Home, Modifier::Ctrl, 119},  {PcKey::PgUp, Modifier::Ctrl, 132},
      {PcKey::Left, Modifier::Shift, 75},  {PcKey::BackTab, Modifier::None, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan_code(c.key, c.modifier), c.code) << static_cast<int>(c.key);
    // The text of an extended key is two bytes, a zero and then the code, so F1 is 0, 59. The
    // expected string is built from a list because a C string would end at the zero.
    EXPECT_EQ(Key::extended(c.key, c.modifier).text(),
              std::string({'\0', static_cast<char>(c.code)}));
  }
  EXPECT_EQ(Key::character('x').text(), "x");
  EXPECT_EQ(Key{}.text(), "");
  // The zero that leads an extended key's text must not make it match a test for character zero.
  EXPECT_FALSE(Key::extended(PcKey::F1).is('\0')) << "an extended key is no character";
}

// All bytes at once, then long enough for anything pending to settle.
std::string decode(std::string_view bytes, KeyDecoder::Options options = {}) {
  KeyDecoder d(options);
  d.add(bytes, T0);
  // One second is well past the default Esc timeout of 40 ms. Without this call a trailing Esc or
  // an unfinished sequence would still be pending when the keys are taken.
  d.timeout(T0 + 1s);
  return take_all(d);
}

// One row of a table: a label for failure messages, the bytes sent, and the expected keys in the
// notation of take_all(). The bytes are a string_view so that a row can hold a zero byte by giving
// its length.
struct Case {
  const char* sender;
  std::string_view bytes;
  const char* keys;
};

// What the terminals really send.
const Case Sequences[] = {
    {"xterm up", "\x1b[A", "<up>"},
    {"xterm down", "\x1b[B", "<down>"},
    {"xterm right", "\x1b[C", "<right>"},
    {"xterm left", "\x1b[D", "<left>"},
    {"xterm home", "\x1b[H", "<home>"},
    {"xterm end", "\x1b[F", "<end>"},
    {"xterm application up", "\x1bOA", "<up>"},
    {"xterm application home", "\x1bOH", "<home>"},
    {"xterm application end", "\x1bOF", "<end>"},
    {"xterm ins", "\x1b[2~", "<ins>"},
    {"xterm del", "\x1b[3~", "<del>"},
    {"xterm pgup", "\x1b[5~", "<pgup>"},
    {"xterm pgdn", "\x1b[6~", "<pgdn>"},
    {"xterm F1", "\x1bOP", "<f1>"},
    {"xterm F4", "\x1bOS", "<f4>"},
    {"xterm F5", "\x1b[15~", "<f5>"},
    {"xterm F6", "\x1b[17~", "<f6>"},
    {"xterm F9", "\x1b[20~", "<f9>"},
    {"xterm F10", "\x1b[21~", "<f10>"},
    {"xterm F11", "\x1b[23~", "<f11>"},
    {"xterm F12", "\x1b[24~", "<f12>"},
    {"xterm ctrl-left", "\x1b[1;5D", "<ctrl-left>"},
    {"xterm ctrl-right", "\x1b[1;5C", "<ctrl-right>"},
    {"xterm ctrl-end", "\x1b[1;5F", "<ctrl-end>"},
    {"xterm ctrl-home", "\x1b[1;5H", "<ctrl-home>"},
    {"xterm ctrl-pgdn", "\x1b[6;5~", "<ctrl-pgdn>"},
    {"xterm ctrl-pgup", "\x1b[5;5~", "<ctrl-pgup>"},
    {"xterm ctrl-up", "\x1b[1;5A", "<ctrl-up>"},
    {"xterm ctrl-del", "\x1b[3;5~", "<ctrl-del>"},
    {"xterm ctrl-shift-left", "\x1b[1;6D", "<ctrl-left>"},
    {"xterm shift-left is left", "\x1b[1;2D", "<left>"},
    {"xterm alt-left", "\x1b[1;3D", "<alt-left>"},
    {"xterm shift-F1", "\x1b[1;2P", "<shift-f1>"},
    {"xterm ctrl-F2", "\x1b[1;5Q", "<ctrl-f2>"},
    {"xterm alt-F1", "\x1b[1;3P", "<alt-f1>"},
    {"xterm ctrl-F5", "\x1b[15;5~", "<ctrl-f5>"},
    {"xterm shift-F12", "\x1b[24;2~", "<shift-f12>"},
    {"xterm shift-tab", "\x1b[Z", "<shift-tab>"},
    {"old xterm ctrl-left", "\x1b[5D", "<ctrl-left>"},
    {"old xterm shift-F1", "\x1bO2P", "<shift-f1>"},
    {"tmux home", "\x1b[1~", "<home>"},
    {"tmux end", "\x1b[4~", "<end>"},
    {"screen application left", "\x1bOD", "<left>"},
    {"rxvt home", "\x1b[7~", "<home>"},
    {"rxvt end", "\x1b[8~", "<end>"},
    {"rxvt F1", "\x1b[11~", "<f1>"},
    {"rxvt F4", "\x1b[14~", "<f4>"},
    {"rxvt ctrl-left", "\x1bOd", "<ctrl-left>"},
    {"rxvt ctrl-right", "\x1bOc", "<ctrl-right>"},
    {"rxvt ctrl-home", "\x1b[7^", "<ctrl-home>"},
    {"rxvt ctrl-end", "\x1b[8^", "<ctrl-end>"},
    {"rxvt ctrl-pgdn", "\x1b[6^", "<ctrl-pgdn>"},
    {"rxvt shift-left", "\x1b[d", "<left>"},
    {"rxvt shift-ins", "\x1b[2$", "<ins>"},
    {"rxvt ctrl-shift-del", "\x1b[3@", "<ctrl-del>"},
    {"linux F1", "\x1b[[A", "<f1>"},
    {"linux F5", "\x1b[[E", "<f5>"},
    {"linux F6", "\x1b[17~", "<f6>"},
    {"keypad enter", "\x1bOM", "\\x0d"},
    {"keypad 7", "\x1bOw", "7"},
    {"two keys in one read", "\x1b[A\x1b[B", "<up><down>"},
    {"rxvt alt-up: Esc then up", "\x1b\x1b[A", "\\x1b<up>"},
};

TEST(KeyDecoder, DecodesWhatTerminalsSend) {
  for (const Case& c : Sequences) EXPECT_EQ(decode(c.bytes), c.keys) << c.sender;
}

TEST(KeyDecoder, ASequenceSplitAnywhereGivesTheSameKeys) {
  for (const Case& c : Sequences) {
    // Both parts are non-empty: the three bytes of Esc [ A are cut after 1 and after 2. A new
    // decoder for each cut keeps one case's leftovers out of the next.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder d;
      d.add(c.bytes.substr(0, cut), T0);
      d.timeout(T0 + 20ms);  // a slow link, still inside the Esc timeout
      d.add(c.bytes.substr(cut), T0 + 20ms);
      d.timeout(T0 + 1s);
      EXPECT_EQ(take_all(d), c.keys) << c.sender << " cut at " << cut;
    }
    // In a seven-byte sequence such as ctrl-F5 the last byte comes 60 ms after the Esc, past the
    // 40 ms timeout. It still has to decode, so the wait cannot be counted from the Esc alone.
    KeyDecoder d;  // byte by byte, 10 ms apart
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      const auto at = T0 + static_cast<int>(i) * 10ms;
      // Called before the byte is added, so a decoder that gives up too early on the pending part
      // is caught here.
      d.timeout(at);
      d.add(static_cast<std::uint8_t>(c.bytes[i]), at);
    }
    d.timeout(T0 + 1s);
    EXPECT_EQ(take_all(d), c.keys) << c.sender << " byte by byte";
  }
}

// Expected bytes are code page 437, so e acute becomes 0x82. Characters without a usable glyph and
// malformed UTF-8 give no key, and the letter after them must survive. Some literals are split
// before a letter, as in "\x80" "a", because a hex escape would otherwise take the letter as
// another digit.
const Case Characters[] = {
    {"letters", "aZ9", "aZ9"},
    {"erase byte is backspace", "\x7f", "\\x08"},
    {"byte 8 stays backspace", "\x08", "\\x08"},
    {"ctrl-c", "\x03", "\\x03"},
    {"enter, tab, ctrl-z", "\r\t\x1a", "\\x0d\\x09\\x1a"},
    {"ctrl-@", std::string_view("\0", 1), "<ctrl-@>"},
    {"e acute", "\xc3\xa9", "\\x82"},
    {"u umlaut, pound", "\xc3\xbc\xc2\xa3", "\\x81\\x9c"},
    {"box drawing", "\xe2\x95\x94\xe2\x96\x91", "\\xc9\\xb0"},
    {"no such glyph: euro", "a\xe2\x82\xac" "b", "ab"},
    {"control glyph is not a control key", "\xe2\x99\xa5", ""},
    {"emoji", "\xf0\x9f\x98\x80x", "x"},
    {"invalid lead byte", "\xff\xfe" "a", "a"},
    {"lone continuation byte", "\x80" "a", "a"},
    {"truncated character", "\xc3" "a", "a"},
    {"overlong slash", "\xc0\xaf" "a", "a"},
    {"overlong three bytes", "\xe0\x80\xaf" "a", "a"},
    {"surrogate", "\xed\xa0\x80" "a", "a"},
    {"beyond unicode", "\xf4\x90\x80\x80" "a", "a"},
};

TEST(KeyDecoder, DecodesCharacterKeys) {
  for (const Case& c : Characters) EXPECT_EQ(decode(c.bytes), c.keys) << c.sender;
}

// Each row ends in something that must still get through. In Esc [ 1 2 followed by ctrl-c, the
// unfinished sequence vanishes but the ctrl-c and the x are kept. The old mouse report also takes
// the three bytes after its M.
const Case Dropped[] = {
    {"unknown tilde number", "\x1b[99~x", "x"},
    {"bracketed paste markers", "\x1b[200~hello\x1b[201~", "hello"},
    {"device attributes reply", "\x1b[?1;2cx", "x"},
    {"focus in", "\x1b[Ix", "x"},
    {"cursor shape reply", "\x1b[2 qx", "x"},
    {"sgr mouse", "\x1b[<0;12;5Mx", "x"},
    {"old mouse report", "\x1b[M !!x", "x"},
    {"unknown ss3", "\x1bO~x", "x"},
    {"unknown linux", "\x1b[[Zx", "x"},
    {"overlong parameters", "\x1b[1111111111111111111111111111111111Ax", "x"},
    {"sequence broken by a control key", "\x1b[12\x03x", "\\x03x"},
    {"sequence broken by a new one", "\x1b[1;\x1b[Dx", "<left>x"},
    {"broken by utf-8", "\x1b[1\xc3\xa9", "\\x82"},
};

TEST(KeyDecoder, DropsUnknownAndBrokenSequencesWhole) {
  for (const Case& c : Dropped) EXPECT_EQ(decode(c.bytes), c.keys) << c.sender;
}

TEST(KeyDecoder, LoneEscAfterTheTimeout) {
  KeyDecoder d;
  d.add(0x1b, T0);
  d.timeout(T0 + 39ms);
  EXPECT_FALSE(d.has_key());
  // An ASSERT, because the next line dereferences the deadline.
  ASSERT_TRUE(d.deadline());
  EXPECT_EQ(*d.deadline(), T0 + 40ms);
  // The limit is inclusive: at exactly 40 ms the Esc is a key, though at 39 ms it was not.
  d.timeout(T0 + 40ms);
  EXPECT_EQ(take_all(d), "\\x1b");
  EXPECT_FALSE(d.deadline());
  // What follows is typed as itself, even a letter that could go on a sequence.
  d.add("OA", T0 + 100ms);
  d.timeout(T0 + 1s);
  EXPECT_EQ(take_all(d), "OA");
}

TEST(KeyDecoder, EscNeverSwallowsTheNextKey) {
  // A bare Esc O or Esc [ may be typed with Alt, so it comes back as two keys. Once parameters
  // have followed, as in the last row, nobody typed it and nothing is given.
  const Case cases[] = {
      {"esc letter", "\x1bx", "\\x1bx"},
      {"esc esc", "\x1b\x1b", "\\x1b\\x1b"},
      {"esc enter", "\x1b\r", "\\x1b\\x0d"},
      {"esc erase", "\x1b\x7f", "\\x1b\\x08"},
      {"esc then umlaut", "\x1b\xc3\xbc", "\\x1b\\x81"},
      {"esc O alone: alt-shift-O", "\x1bO", "\\x1bO"},
      {"esc [ alone: alt-[", "\x1b[", "\\x1b["},
      {"a stalled sequence is dropped", "\x1b[1;5", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.sender;
}

TEST(KeyDecoder, BytesAfterALongGapDoNotJoinAnOldEsc) {
  // Nobody called timeout() in between; add() settles the old Esc itself.
  KeyDecoder d;
  d.add(0x1b, T0);
  // If add() ignored the 500 ms gap, these bytes would complete Esc [ A and give an up arrow.
  d.add("[A", T0 + 500ms);
  EXPECT_EQ(take_all(d), "\\x1b[A");
}

TEST(KeyDecoder, EscTimeoutIsConfigurable) {
  KeyDecoder d(KeyDecoder::Options{.esc_timeout = 100ms});
  d.add(0x1b, T0);
  // 60 ms lies between the default 40 ms and the 100 ms set here, so an ignored option would give
  // Esc, [ and A instead.
  d.add("[A", T0 + 60ms);
  d.timeout(T0 + 1s);
  EXPECT_EQ(take_all(d), "<up>");
}

TEST(KeyDecoder, EraseByteAndCharsetComeFromTheTerminal) {
  const KeyDecoder::Options erase_is_bs{.erase_byte = 8};
  // The configured erase byte is what becomes backspace; 0x7f, converted by default, now passes
  // through unchanged.
  EXPECT_EQ(decode("\x08\x7f", erase_is_bs), "\\x08\\x7f");
  const KeyDecoder::Options latin1{.utf8 = false};
  // With UTF-8 off each byte is a whole character: 0xe9 is e acute and gives 0x82.
  EXPECT_EQ(decode("\xe9\xfc", latin1), "\\x82\\x81");
  EXPECT_EQ(decode("\x80", latin1), "");  // Latin-1 control: no glyph
}

TEST(KeyDecoder, KeepsEveryKeyInOrder) {
  std::string bytes, expected;
  for (int i = 0; i < 2000; ++i) {
    bytes += static_cast<char>('a' + i % 26);
    expected += static_cast<char>('a' + i % 26);
    // The text begins a, left, b to h, left. All 2286 keys, 286 of them arrows, are queued before
    // the first is taken, so a queue that dropped keys or moved arrows would show.
    if (i % 7 == 0) {
      bytes += "\x1b[D";
      expected += "<left>";
    }
  }
  EXPECT_EQ(decode(bytes), expected);
}

TEST(KeyDecoder, AnyBytesGiveOnlyWellFormedKeys) {
  // The fixed seed repeats the same bytes on each run, so the index in a failure message can be
  // reproduced.
  std::mt19937 random(7);
  KeyDecoder d;
  time_point t = T0;
  std::size_t keys = 0;
  for (int i = 0; i < 200'000; ++i) {
    // Escape-heavy noise, with now and then a gap past the Esc timeout.
    const unsigned r = random() % 8;
    const auto byte = static_cast<std::uint8_t>(r == 0 ? 0x1b : r == 1 ? '[' : random() % 256);
    // timeout() is not called in this loop; a 50 ms step leaves it to add() to settle an old Esc.
    if (random() % 50 == 0) t += 50ms;
    d.add(byte, t);
    while (d.has_key()) {
      const Key k = d.take_key();
      ++keys;
      ASSERT_FALSE(k.none()) << i;
      // A key is either extended with a zero byte or a character with a non-zero one. A zero byte
      // from the terminal must therefore arrive as an extended key.
      ASSERT_TRUE(k.is_extended() ? k.byte == 0 : k.byte != 0) << i;
    }
  }
  // Guards against passing with no key ever checked.
  EXPECT_GT(keys, 0u);
}

}  // namespace
}  // namespace kestra
