// The pass with its fast paths against a plain transcription of the byte
// dispatch that reads with at_end and read_char only, byte by byte, on the
// real sample and on random inputs, under every set of options.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "from_wordstar/dot_filter.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/neuter_steps.h"
#include "support/neuter_harness.h"
#include "support/temp_dir.h"

namespace kestra {
namespace {

// The points N, R, G, D, E and the sixteen tests, one byte per turn.
void reference_neuter(InputStream& in, OutputStream& out, const NeuterOptions& o,
                      NeuterState& s, MarkSink& marks) {
  std::string& line = s.pending_line;
N:
  line.clear();
  s.dot_command_found = false;
  if (s.read_ahead) goto G;
R:
  if (in.at_end()) goto E;
  s.current_byte = in.read_char();
G:
  guard_long_line(s, out, marks);
  {
    s.read_ahead = false;
    unsigned code = s.current_byte;
    if (code >= 32 && code <= 127) {
      line.push_back(static_cast<char>(code));
      goto R;
    }
    if (code == 141 && o.strip_soft_returns) {
      if (in.at_end()) goto E;
      const std::uint8_t next = in.read_char();
      if (next != 0x0A && next != 0x8A) {
        marks.print_line("?");
        s.pending_line.push_back(static_cast<char>(next));
      }
      end_line_soft(s, out, marks);
      goto N;
    }
    if (code >= 128) {
      code -= 128;
      s.current_byte = static_cast<std::uint8_t>(code);
    }
    if (code >= 32) {
      line.push_back(static_cast<char>(code));
      goto R;
    }
    if (code == 15) {
      line.push_back(' ');
      goto R;
    }
    if (code == 9 && o.identify_codes) {
      show_code(s, 9, out);
      goto N;
    }
    if (code == 9) {
      expand_tab(s);
      goto R;
    }
    if (code == 0) goto R;
    if (code == 12 && o.identify_codes) {
      show_code(s, 12, out);
      goto N;
    }
    if (code == 12) {
      line.push_back('\x0C');
      flush_pending(s, out);
      goto N;
    }
    if (code == 30) goto R;
    if (code == 31 && o.strip_soft_returns) goto R;
    if (code == 31) {
      line.push_back('-');
      goto R;
    }
    if (code == 10) {
      if (o.identify_codes) {
        line += "<<^J>>";
        marks.print_text("j");
      }
      if (o.identify_codes && o.strip_soft_returns)
        end_line_soft(s, out, marks);
      else
        end_line_hard(s, out, marks);
      goto N;
    }
    if (code == 13) {
      if (in.at_end()) goto E;
      s.current_byte = in.read_char();
      if (s.current_byte == 0x0A && line.empty()) {
        out.write_line("");
        marks.print_text("H");
        goto N;
      }
      if (s.current_byte == 0x0A) {
        if (!filter_dot_line(s, o, out)) {
          out.write_line("");
          marks.print_text("H");
        }
        goto N;
      }
      s.read_ahead = true;
      if (o.identify_codes) {
        line += "<<^M>>";
        marks.print_text("m");
        if (o.strip_soft_returns) {
          end_line_soft(s, out, marks);
          goto N;
        }
      }
      end_line_hard(s, out, marks);
      goto N;
    }
    if (o.identify_codes) {
      show_code(s, static_cast<std::uint8_t>(code), out);
      goto N;
    }
    goto R;
  }
E:
  finish_output(s, out, marks);
}

// Both passes under every set of options; the fast one also with blocks of
// three records, so that runs of text meet a block end at every turn.
void expect_same(const test::TempDir& dir, const std::string& input, const char* what) {
  for (std::string_view answers : test::AllAnswers) {
    SCOPED_TRACE(std::string(what) + " under " + std::string(answers));
    const NeuterOptions options = test::options_from(answers);
    NeuterState fast_state;
    NeuterState slow_state;
    const test::Converted slow =
        test::convert(dir, input, options, slow_state, &reference_neuter);
    const test::Converted fast = test::convert(dir, input, options, fast_state);
    const test::Converted small_blocks =
        test::convert(dir, input, options, fast_state, nullptr, 3 * RecordSize);
    ASSERT_TRUE(small_blocks.file == slow.file);
    ASSERT_EQ(small_blocks.marks, slow.marks);
    ASSERT_EQ(fast.file.size(), slow.file.size());
    ASSERT_TRUE(fast.file == slow.file);  // too long to print
    ASSERT_EQ(fast.marks, slow.marks);
    EXPECT_EQ(fast_state.long_line_warned, slow_state.long_line_warned);
  }
}

std::string read_sample() {
  std::ifstream in(KESTRA_SOURCE_DIR "/tests/data/PROJECT.WS", std::ios::binary);
  EXPECT_TRUE(in) << "tests/data/PROJECT.WS is missing";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NeuterEquivalence, RealSample) {
  test::TempDir dir;
  const std::string sample = read_sample();
  ASSERT_GT(sample.size(), 50000u);
  expect_same(dir, sample, "PROJECT.WS");
  // Starting at every offset of the first records moves every byte across
  // the record and block boundaries.
  for (std::size_t skip = 1; skip < 140; skip += 7)
    expect_same(dir, sample.substr(skip), "PROJECT.WS from an offset");
}

// Any byte but the end marker, which would cut the input short.
std::string byte_soup(std::mt19937& rng, std::size_t length) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string soup;
  while (soup.size() < length) {
    const int b = byte(rng);
    if (b != 0x1A) soup.push_back(static_cast<char>(b));
  }
  return soup;
}

// Pieces that WordStar files are made of, and the odd things around them.
std::string document_soup(std::mt19937& rng, std::size_t length) {
  static const std::vector<std::string> pieces = {
      "word", "Text ", "an", " ", "  ", "wor\xE4", "\xAE", "\xD0",
      "\x8D\n", "\x8D\x8A", "\x8D", "\r\n", "\r", "\n", "\x8A", "\x8A\r",
      ".pa", ".PA 2", ".he Title", ".", "..", ".p", ".zz", "\xAE\xD0\xC1",
      "\t", "\x89", "\x02", "\x13", "\x0C", "\x8C", "\x1F", "\x9F", "\x1E",
      "\x0F", "\x8F", std::string(1, '\0'), "\x80", "\x9A", "\x7F", "\xFF",
      "\x01", "\x1B", "\x1D", "\x0B",
  };
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> chance(0, 99);
  std::uniform_int_distribution<std::size_t> run(1, 600);
  std::string doc;
  while (doc.size() < length) {
    const int c = chance(rng);
    if (c == 0) {
      doc.append(run(rng), 'x');  // long lines reach the guard
    } else if (c == 1) {
      doc += byte_soup(rng, 8);
    } else {
      doc += pieces[pick(rng)];
    }
  }
  return doc;
}

TEST(NeuterEquivalence, RandomInputs) {
  test::TempDir dir;
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> small(0, 40);
  for (int i = 0; i < 60; ++i) expect_same(dir, byte_soup(rng, small(rng)), "small byte soup");
  for (int i = 0; i < 60; ++i)
    expect_same(dir, document_soup(rng, small(rng) * 10), "small document");
  for (std::size_t length : {1000u, 4096u, 70000u, 300000u}) {
    expect_same(dir, byte_soup(rng, length), "byte soup");
    expect_same(dir, document_soup(rng, length), "document");
  }
  // The end marker somewhere in the middle.
  std::string cut = document_soup(rng, 5000);
  cut[2500] = '\x1A';
  expect_same(dir, cut, "document with an end marker");
}

}  // namespace
}  // namespace kestra
