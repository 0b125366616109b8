#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kestra {
namespace {

using namespace std::chrono_literals;
using time_point = KeyDecoder::time_point;

const time_point t0{std::chrono::hours(1)};

// Keys as text: an extended key as <scan>, a control or high byte as \xNN.
std::string take_all(KeyDecoder& d) {
  std::string out;
  while (d.has_key()) {
    const std::string k = d.take_key();
    if (k.size() == 2 && k[0] == '\0') {
      out += "<" + std::to_string(static_cast<unsigned char>(k[1])) + ">";
    } else if (static_cast<unsigned char>(k[0]) < 32 || static_cast<unsigned char>(k[0]) >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(k[0]));
      out += hex;
    } else {
      out += k;
    }
  }
  return out;
}

// All bytes at once, then long enough for anything pending to settle.
std::string decode(std::string_view bytes, KeyDecoder::Options options = {}) {
  KeyDecoder d(options);
  d.add(bytes, t0);
  d.timeout(t0 + 1s);
  return take_all(d);
}

struct Case {
  const char* sender;
  std::string_view bytes;
  const char* keys;
};

// What the terminals really send.
const Case sequences[] = {
    {"xterm up", "\x1b[A", "<72>"},
    {"xterm down", "\x1b[B", "<80>"},
    {"xterm right", "\x1b[C", "<77>"},
    {"xterm left", "\x1b[D", "<75>"},
    {"xterm home", "\x1b[H", "<71>"},
    {"xterm end", "\x1b[F", "<79>"},
    {"xterm application up", "\x1bOA", "<72>"},
    {"xterm application home", "\x1bOH", "<71>"},
    {"xterm application end", "\x1bOF", "<79>"},
    {"xterm ins", "\x1b[2~", "<82>"},
    {"xterm del", "\x1b[3~", "<83>"},
    {"xterm pgup", "\x1b[5~", "<73>"},
    {"xterm pgdn", "\x1b[6~", "<81>"},
    {"xterm F1", "\x1bOP", "<59>"},
    {"xterm F4", "\x1bOS", "<62>"},
    {"xterm F5", "\x1b[15~", "<63>"},
    {"xterm F6", "\x1b[17~", "<64>"},
    {"xterm F9", "\x1b[20~", "<67>"},
    {"xterm F10", "\x1b[21~", "<68>"},
    {"xterm F11", "\x1b[23~", "<133>"},
    {"xterm F12", "\x1b[24~", "<134>"},
    {"xterm ctrl-left", "\x1b[1;5D", "<115>"},
    {"xterm ctrl-right", "\x1b[1;5C", "<116>"},
    {"xterm ctrl-end", "\x1b[1;5F", "<117>"},
    {"xterm ctrl-home", "\x1b[1;5H", "<119>"},
    {"xterm ctrl-pgdn", "\x1b[6;5~", "<118>"},
    {"xterm ctrl-pgup", "\x1b[5;5~", "<132>"},
    {"xterm ctrl-up", "\x1b[1;5A", "<141>"},
    {"xterm ctrl-del", "\x1b[3;5~", "<147>"},
    {"xterm ctrl-shift-left", "\x1b[1;6D", "<115>"},
    {"xterm shift-left is left", "\x1b[1;2D", "<75>"},
    {"xterm alt-left", "\x1b[1;3D", "<155>"},
    {"xterm shift-F1", "\x1b[1;2P", "<84>"},
    {"xterm ctrl-F2", "\x1b[1;5Q", "<95>"},
    {"xterm alt-F1", "\x1b[1;3P", "<104>"},
    {"xterm ctrl-F5", "\x1b[15;5~", "<98>"},
    {"xterm shift-F12", "\x1b[24;2~", "<136>"},
    {"xterm shift-tab", "\x1b[Z", "<15>"},
    {"old xterm ctrl-left", "\x1b[5D", "<115>"},
    {"old xterm shift-F1", "\x1bO2P", "<84>"},
    {"tmux home", "\x1b[1~", "<71>"},
    {"tmux end", "\x1b[4~", "<79>"},
    {"screen application left", "\x1bOD", "<75>"},
    {"rxvt home", "\x1b[7~", "<71>"},
    {"rxvt end", "\x1b[8~", "<79>"},
    {"rxvt F1", "\x1b[11~", "<59>"},
    {"rxvt F4", "\x1b[14~", "<62>"},
    {"rxvt ctrl-left", "\x1bOd", "<115>"},
    {"rxvt ctrl-right", "\x1bOc", "<116>"},
    {"rxvt ctrl-home", "\x1b[7^", "<119>"},
    {"rxvt ctrl-end", "\x1b[8^", "<117>"},
    {"rxvt ctrl-pgdn", "\x1b[6^", "<118>"},
    {"rxvt shift-left", "\x1b[d", "<75>"},
    {"rxvt shift-ins", "\x1b[2$", "<82>"},
    {"rxvt ctrl-shift-del", "\x1b[3@", "<147>"},
    {"linux F1", "\x1b[[A", "<59>"},
    {"linux F5", "\x1b[[E", "<63>"},
    {"linux F6", "\x1b[17~", "<64>"},
    {"keypad enter", "\x1bOM", "\\x0d"},
    {"keypad 7", "\x1bOw", "7"},
    {"two keys in one read", "\x1b[A\x1b[B", "<72><80>"},
    {"rxvt alt-up: Esc then up", "\x1b\x1b[A", "\\x1b<72>"},
};

TEST(KeyDecoder, DecodesWhatTerminalsSend) {
  for (const Case& c : sequences) EXPECT_EQ(decode(c.bytes), c.keys) << c.sender;
}

TEST(KeyDecoder, ASequenceSplitAnywhereGivesTheSameKeys) {
  for (const Case& c : sequences) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder d;
      d.add(c.bytes.substr(0, cut), t0);
      d.timeout(t0 + 20ms);  // a slow link, still inside the Esc timeout
      d.add(c.bytes.substr(cut), t0 + 20ms);
      d.timeout(t0 + 1s);
      EXPECT_EQ(take_all(d), c.keys) << c.sender << " cut at " << cut;
    }
    KeyDecoder d;  // byte by byte, 10 ms apart
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      const auto at = t0 + static_cast<int>(i) * 10ms;
      d.timeout(at);
      d.add(static_cast<std::uint8_t>(c.bytes[i]), at);
    }
    d.timeout(t0 + 1s);
    EXPECT_EQ(take_all(d), c.keys) << c.sender << " byte by byte";
  }
}

const Case characters[] = {
    {"letters", "aZ9", "aZ9"},
    {"erase byte is backspace", "\x7f", "\\x08"},
    {"byte 8 stays backspace", "\x08", "\\x08"},
    {"ctrl-c", "\x03", "\\x03"},
    {"enter, tab, ctrl-z", "\r\t\x1a", "\\x0d\\x09\\x1a"},
    {"ctrl-@", std::string_view("\0", 1), "<3>"},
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
  for (const Case& c : characters) EXPECT_EQ(decode(c.bytes), c.keys) << c.sender;
}

const Case dropped[] = {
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
    {"sequence broken by a new one", "\x1b[1;\x1b[Dx", "<75>x"},
    {"broken by utf-8", "\x1b[1\xc3\xa9", "\\x82"},
};

TEST(KeyDecoder, DropsUnknownAndBrokenSequencesWhole) {
  for (const Case& c : dropped) EXPECT_EQ(decode(c.bytes), c.keys) << c.sender;
}

TEST(KeyDecoder, LoneEscAfterTheTimeout) {
  KeyDecoder d;
  d.add(0x1b, t0);
  d.timeout(t0 + 39ms);
  EXPECT_FALSE(d.has_key());
  ASSERT_TRUE(d.deadline());
  EXPECT_EQ(*d.deadline(), t0 + 40ms);
  d.timeout(t0 + 40ms);
  EXPECT_EQ(take_all(d), "\\x1b");
  EXPECT_FALSE(d.deadline());
  // What follows is typed as itself, even a letter that could go on a sequence.
  d.add("OA", t0 + 100ms);
  d.timeout(t0 + 1s);
  EXPECT_EQ(take_all(d), "OA");
}

TEST(KeyDecoder, EscNeverSwallowsTheNextKey) {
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
  d.add(0x1b, t0);
  d.add("[A", t0 + 500ms);
  EXPECT_EQ(take_all(d), "\\x1b[A");
}

TEST(KeyDecoder, EscTimeoutIsConfigurable) {
  KeyDecoder d(KeyDecoder::Options{.esc_timeout = 100ms});
  d.add(0x1b, t0);
  d.add("[A", t0 + 60ms);
  d.timeout(t0 + 1s);
  EXPECT_EQ(take_all(d), "<72>");
}

TEST(KeyDecoder, EraseByteAndCharsetComeFromTheTerminal) {
  const KeyDecoder::Options erase_is_bs{.erase_byte = 8};
  EXPECT_EQ(decode("\x08\x7f", erase_is_bs), "\\x08\\x7f");
  const KeyDecoder::Options latin1{.utf8 = false};
  EXPECT_EQ(decode("\xe9\xfc", latin1), "\\x82\\x81");
  EXPECT_EQ(decode("\x80", latin1), "");  // Latin-1 control: no glyph
}

TEST(KeyDecoder, KeepsEveryKeyInOrder) {
  std::string bytes, expected;
  for (int i = 0; i < 2000; ++i) {
    bytes += static_cast<char>('a' + i % 26);
    expected += static_cast<char>('a' + i % 26);
    if (i % 7 == 0) {
      bytes += "\x1b[D";
      expected += "<75>";
    }
  }
  EXPECT_EQ(decode(bytes), expected);
}

TEST(KeyDecoder, AnyBytesGiveOnlyWellFormedKeys) {
  std::mt19937 random(7);
  KeyDecoder d;
  time_point t = t0;
  std::size_t keys = 0;
  for (int i = 0; i < 200'000; ++i) {
    // Escape-heavy noise, with now and then a gap past the Esc timeout.
    const unsigned r = random() % 8;
    const auto byte = static_cast<std::uint8_t>(r == 0 ? 0x1b : r == 1 ? '[' : random() % 256);
    if (random() % 50 == 0) t += 50ms;
    d.add(byte, t);
    while (d.has_key()) {
      const std::string k = d.take_key();
      ++keys;
      ASSERT_TRUE(k.size() == 1 || (k.size() == 2 && k[0] == '\0' && k[1] != '\0')) << i;
    }
  }
  EXPECT_GT(keys, 0u);
}

}  // namespace
}  // namespace kestra
