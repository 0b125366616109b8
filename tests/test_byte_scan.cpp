// The block scans that find the bytes a converter must look at: every one
// this build and processor have against the byte-by-byte one, and the
// marks found one after the other across the pieces they are made in.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_scan.h"

namespace kestra {
namespace {

bool is_line_byte(std::uint8_t b) { return b == 0x0D || b == 0x0A || b == 0x00; }
bool is_control_byte(std::uint8_t b) { return b < 0x20 || (b >= 0x80 && b < 0xA0); }

// Bytes with the ones that matter often, and every byte value now and then.
std::vector<std::uint8_t> random_bytes(std::mt19937& rng, std::size_t n) {
  static const std::uint8_t Common[] = {'a', 'b', ' ', 0x0D, 0x0A, 0x00, 0x8D, 0x8A, 0x1F, 0x20, 0x9F, 0xA0, 0x7F, 0xFF};
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes)
    b = rng() % 4 == 0 ? static_cast<std::uint8_t>(rng()) : Common[rng() % std::size(Common)];
  return bytes;
}

TEST(ByteScan, EveryScanMarksWhatTheByteTestsMark) {
  ASSERT_FALSE(byte_scans().empty());
  std::mt19937 rng(6502);
  const std::vector<std::uint8_t> bytes = random_bytes(rng, 4096);
  for (const ByteScan& scan : byte_scans()) {
    SCOPED_TRACE(scan.name);
    for (std::size_t offset = 0; offset < 64; offset += 7) {
      for (std::size_t n = 0; n <= 300; ++n) {
        // One word more than the scan fills, which it must leave alone.
        std::vector<std::uint64_t> lines(scan_words(n) + 1, 0x5A5A), controls(scan_words(n) + 1, 0x5A5A);
        scan.line_bytes(bytes.data() + offset, n, lines.data());
        scan.control_bytes(bytes.data() + offset, n, controls.data());
        for (std::size_t i = 0; i < scan_words(n) * 64; ++i) {
          const bool line = (lines[i / 64] >> (i % 64)) & 1;
          const bool control = (controls[i / 64] >> (i % 64)) & 1;
          const std::uint8_t b = bytes[offset + i];
          ASSERT_EQ(line, i < n && is_line_byte(b)) << "line byte " << i << " of " << n;
          ASSERT_EQ(control, i < n && is_control_byte(b)) << "control byte " << i << " of " << n;
        }
        ASSERT_EQ(lines.back(), 0x5A5Au);
        ASSERT_EQ(controls.back(), 0x5A5Au);
      }
    }
  }
}

TEST(ByteScan, MarksAreFoundInOrderAcrossThePiecesOfABlock) {
  std::mt19937 rng(1977);
  BlockMarks marks(&mark_control_bytes);
  // Sparse and dense marks, blocks that end inside a piece and on one.
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{4096},
                              std::size_t{4097}, std::size_t{9000}, std::size_t{20000}}) {
    for (const int density : {2, 40, 3000}) {
      std::vector<std::uint8_t> bytes(n, 'x');
      for (auto& b : bytes)
        if (rng() % density == 0) b = 0x0D;
      marks.reset(bytes.data(), n);
      std::vector<std::size_t> found, want;
      for (std::size_t at = 0; at < n; ++at) {
        at = marks.next(at);
        found.push_back(at);
        if (found.size() > n + 1) break;
      }
      for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] == 0x0D) want.push_back(i);
      if (want.empty() || want.back() != n) want.push_back(n);
      if (found.empty() || found.back() != n) found.push_back(marks.next(n));
      EXPECT_EQ(found, want) << n << " bytes, one in " << density;
      // Asked again from anywhere, the answer is the next mark.
      for (std::size_t at = 0; at < n; at += 97) {
        std::size_t next = at;
        while (next < n && bytes[next] != 0x0D) ++next;
        ASSERT_EQ(marks.next(at), next) << "from " << at;
      }
    }
  }
}

struct SpacesCase {
  std::string text;
  std::size_t spaces;
};

TEST(ByteScan, TrailingSpaces) {
  const SpacesCase cases[] = {
      {"", 0},
      {"a", 0},
      {" ", 1},
      {"a ", 1},
      {"a\t ", 1},
      {" a", 0},
      {std::string(15, ' '), 15},
      {std::string(16, ' '), 16},
      {std::string(17, ' '), 17},
      {"a" + std::string(40, ' '), 40},
      {"word" + std::string(16, ' '), 16},
      {std::string(255, ' '), 255},
  };
  for (const SpacesCase& c : cases) {
    // Spaces before the text too, which must not be counted.
    const std::string padded = std::string(32, ' ') + c.text;
    const auto* end = reinterpret_cast<const std::uint8_t*>(padded.data() + padded.size());
    EXPECT_EQ(trailing_spaces(end, c.text.size()), c.spaces) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kestra
