// to-wordstar --utf8's decoder against a literal model that takes one byte
// at a time: the same code page 437 bytes, and at a problem the same kind,
// line, column, character and byte, however the input is cut into feeds.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "batch/utf8.h"
#include "platform/cp437.h"

namespace kestra {
namespace {

// The decoder as first written: every byte through one state machine.
class ByteModel {
 public:
  bool feed(const std::string& bytes, std::string& out) {
    for (const char ch : bytes) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (wanted_ > 0) {
        if ((b & 0xC0) != 0x80) return broken(b);
        bits_ = (bits_ << 6) | (b & 0x3Fu);
        if (--wanted_ > 0) continue;
        if (bits_ < least_ || (bits_ >= 0xD800 && bits_ <= 0xDFFF) || bits_ > 0x10FFFF)
          return broken(b);
        if (!character(bits_, out)) return false;
      } else if (b < 0x80) {
        if (!character(b, out)) return false;
      } else if (b >= 0xC2 && b <= 0xDF) {
        wanted_ = 1, bits_ = b & 0x1Fu, least_ = 0x80;
      } else if (b >= 0xE0 && b <= 0xEF) {
        wanted_ = 2, bits_ = b & 0x0Fu, least_ = 0x800;
      } else if (b >= 0xF0 && b <= 0xF4) {
        wanted_ = 3, bits_ = b & 0x07u, least_ = 0x10000;
      } else {
        return broken(b);
      }
    }
    return true;
  }
  bool finish() {
    if (wanted_ == 0) return true;
    problem = Utf8Problem{Utf8Problem::cut_short, line_, column_ + 1, 0, 0};
    return false;
  }
  Utf8Problem problem;

 private:
  bool character(char32_t c, std::string& out) {
    const bool first = first_;
    first_ = false;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (first && c == 0xFEFF) {
      return true;
    } else if (const auto byte = cp437_from_unicode(c)) {
      out.push_back(static_cast<char>(*byte));
    } else {
      problem = Utf8Problem{Utf8Problem::unmapped, line_, column_ + 1, c, 0};
      return false;
    }
    if (c == '\r') {
      ++line_;
      column_ = 0;
      after_cr_ = true;
      return true;
    }
    if (c == '\n') {
      if (!after_cr_) {
        ++line_;
        column_ = 0;
      }
    } else {
      ++column_;
    }
    after_cr_ = false;
    return true;
  }
  bool broken(std::uint8_t b) {
    problem = Utf8Problem{Utf8Problem::invalid, line_, column_ + 1, 0, b};
    return false;
  }

  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;
  bool after_cr_ = false;
  bool first_ = true;
  int wanted_ = 0;
  char32_t bits_ = 0;
  char32_t least_ = 0;
};

std::string utf8_of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

struct Outcome {
  std::string text;
  bool good = true;
  Utf8Problem problem;
};

void expect_same(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.good, want.good);
  EXPECT_TRUE(got.text == want.text) << got.text.size() << " bytes against " << want.text.size();
  if (!got.good && !want.good) {
    EXPECT_EQ(got.problem.kind, want.problem.kind);
    EXPECT_EQ(got.problem.line, want.problem.line);
    EXPECT_EQ(got.problem.column, want.problem.column);
    EXPECT_EQ(got.problem.code_point, want.problem.code_point);
    EXPECT_EQ(got.problem.byte, want.problem.byte);
  }
}

Outcome by_model(const std::string& input) {
  ByteModel model;
  Outcome o;
  o.good = model.feed(input, o.text) && model.finish();
  o.problem = model.problem;
  return o;
}

// Through convert() in feeds cut at `cuts`, each into just the room it
// asks for, the runs of ASCII found the given way.
Outcome by_decoder(const std::string& input, const std::vector<std::size_t>& cuts,
                   bool triples = false, const Utf8Way& way = utf8_ways().back()) {
  Utf8ToCp437 decoder(triples, way);
  Outcome o;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= cuts.size() && o.good; ++i) {
    const std::size_t to = i < cuts.size() ? cuts[i] : input.size();
    std::vector<std::uint8_t> out(decoder.room(to - at));
    const std::size_t n = decoder.convert(
        {reinterpret_cast<const std::uint8_t*>(input.data()) + at, to - at}, out.data());
    o.text.append(reinterpret_cast<const char*>(out.data()), n);
    o.good = !decoder.stopped();
    at = to;
  }
  if (o.good) o.good = decoder.finish();
  o.problem = decoder.problem();
  return o;
}

// Text like today's, with the pieces that are hard to get right: line ends
// of all three kinds, where they meet the vector pieces and the feeds;
// characters of every length, some that code page 437 lacks; the byte
// order mark; bytes that are no UTF-8. `spread`: all but one in so many
// bytes plain letters, for the long runs of ASCII that the widest pieces
// take whole.
std::string random_text(std::mt19937& rng, std::size_t size, int bad_one_in, unsigned spread = 1) {
  static const char32_t Mapped[] = {0xE9, 0xFC, 0xB7, 0xBD, 0x2502, 0x2500, 0x3C0, 0x2591, 0xA0, 0xFEFF};
  static const char32_t Unmapped[] = {0x20AC, 0x2665, 0x1F600, 0x100, 0xFFFF};
  static const char* const Broken[] = {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf5", "\x80",
                                       "\xe2\x82", "\xf4\x90\x80\x80", "\xc3"};
  std::string s;
  if (rng() % 4 == 0) s += utf8_of(0xFEFF);
  while (s.size() < size) {
    if (spread > 1 && rng() % spread != 0) {
      s += static_cast<char>('a' + rng() % 26);
      continue;
    }
    const unsigned pick = rng() % 1000;
    if (pick < 30) s += "\r\n";
    else if (pick < 45) s += '\n';
    else if (pick < 55) s += '\r';
    else if (pick < 90) s += utf8_of(Mapped[rng() % std::size(Mapped)]);
    else if (bad_one_in != 0 && rng() % bad_one_in == 0)
      s += pick % 2 ? utf8_of(Unmapped[rng() % std::size(Unmapped)]) : Broken[rng() % std::size(Broken)];
    else s += static_cast<char>(" abcdefghij.,\t\x1a"[pick % 15]);
  }
  return s;
}

// Each way of finding the runs of ASCII, on dense text and on text with
// long runs.
TEST(Utf8Decoding, TheSameAsByteByByteHoweverFed) {
  std::mt19937 rng(437);
  for (int round = 0; round < 600; ++round) {
    const int bad_one_in = round % 3 == 0 ? 0 : 200 + round * 20;
    const std::string input =
        round < 400 ? random_text(rng, rng() % 3000, bad_one_in)
                    : random_text(rng, rng() % 6000, bad_one_in / 8, 8 + rng() % 40);
    const Outcome want = by_model(input);
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << input.size() << " bytes");
    // Whole, one byte at a time, and cut at random places.
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < input.size(); ++i) every_byte.push_back(i);
    std::vector<std::size_t> random_cuts;
    for (std::size_t at = rng() % 40; at < input.size(); at += 1 + rng() % 70) random_cuts.push_back(at);
    // Written as triples: the same characters, and the problem told at the
    // same line and column.
    Outcome want_triples = want;
    want_triples.text.clear();
    for (const char c : want.text) {
      if (static_cast<unsigned char>(c) >= 0x80) want_triples.text += std::string{'\x1B', c, '\x1C'};
      else want_triples.text += c;
    }
    for (const Utf8Way& way : utf8_ways()) {
      SCOPED_TRACE(way.name);
      for (const auto& cuts : {std::vector<std::size_t>{}, every_byte, random_cuts}) {
        expect_same(by_decoder(input, cuts, false, way), want);
        expect_same(by_decoder(input, cuts, true, way), want_triples);
      }
    }
  }
}

// Every character, alone, after a run of ASCII and across a feed's end.
TEST(Utf8Decoding, EveryCharacterAsCodePage437HasIt) {
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string input = "line one\r\n" + std::string(20, 'x') + utf8_of(c) + "y";
    const Outcome want = by_model(input);
    const Outcome whole = by_decoder(input, {});
    const Outcome cut = by_decoder(input, {input.size() - 2});
    if (whole.good != want.good || whole.text != want.text || cut.text != want.text) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
      expect_same(whole, want);
      expect_same(cut, want);
      break;
    }
  }
}

// With triples, the byte after the text says whether its bare bytes fill
// their last record (1Ah) or not (00h), a triple counting as one.
TEST(Utf8Decoding, TheEndOfTriplesTellsWhereTheBareBytesEnd) {
  const std::string E = "\u00e9";
  const struct {
    std::string input;
    std::uint8_t end;
  } cases[] = {
      {"", 0x1A},
      {"a", 0x00},
      {std::string(128, 'a'), 0x1A},
      {std::string(127, 'a') + E, 0x1A},
      {std::string(126, 'a') + E, 0x00},
      {std::string(64, 'a') + std::string(64, 'b').replace(0, 2, E), 0x00},
      {[&] { std::string s; for (int i = 0; i < 128; ++i) s += E; return s; }(), 0x1A},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.input.size());
    Utf8ToCp437 plain, triples(true);
    std::vector<std::uint8_t> out(triples.room(k.input.size()));
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(k.input.data());
    const std::size_t n = triples.convert({bytes, k.input.size()}, out.data());
    ASSERT_TRUE(triples.finish());
    ASSERT_EQ(triples.end_of_text(out.data() + n), 1u);
    EXPECT_EQ(out[n], k.end);
    // Without triples nothing follows.
    std::uint8_t none[1];
    EXPECT_EQ(plain.end_of_text(none), 0u);
  }
}

// The most bytes that a room holds: room() of them fits, of one more not.
TEST(Utf8Decoding, FittingIsTheMostBytesThatTheRoomHolds) {
  for (const bool with_triples : {false, true}) {
    const Utf8ToCp437 decoder(with_triples);
    for (std::size_t room = 0; room < 2000; ++room) {
      SCOPED_TRACE(std::to_string(room) + (with_triples ? " with triples" : ""));
      const std::size_t n = decoder.fitting(room);
      if (n > 0) {
        EXPECT_LE(decoder.room(n), room);
      }
      EXPECT_GT(decoder.room(n + 1), room);
    }
  }
}

}  // namespace
}  // namespace kestra
