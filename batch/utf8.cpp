#include "batch/utf8.h"

#include <cstdio>
#include <vector>

#include "platform/channel_places.h"
#include "platform/cp437.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {

std::string Utf8Problem::describe() const {
  char text[96];
  const auto l = static_cast<unsigned long long>(line);
  const auto c = static_cast<unsigned long long>(column);
  switch (kind) {
    case unmapped:
      std::snprintf(text, sizeof text, "line %llu, column %llu: U+%04X is not in code page 437", l,
                    c, static_cast<unsigned>(code_point));
      break;
    case invalid:
      std::snprintf(text, sizeof text, "line %llu, column %llu: not UTF-8 (byte 0x%02X)", l, c,
                    static_cast<unsigned>(byte));
      break;
    case cut_short:
      std::snprintf(text, sizeof text, "line %llu, column %llu: not UTF-8 (the input ends inside a character)", l, c);
      break;
  }
  return text;
}

void Utf8ToCp437::advance(char32_t c) {
  if (c == '\r') {
    ++line_;
    column_ = 0;
    after_cr_ = true;
    return;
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
}

bool Utf8ToCp437::character(char32_t c, std::string& out) {
  const bool first = first_;
  first_ = false;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (first && c == 0xFEFF) {
    return true;  // the byte order mark some editors put first: no text
  } else if (const auto byte = cp437_from_unicode(c)) {
    out.push_back(static_cast<char>(*byte));
  } else {
    problem_ = Utf8Problem{Utf8Problem::unmapped, line_, column_ + 1, c, 0};
    return false;
  }
  advance(c);
  return true;
}

bool Utf8ToCp437::broken(std::uint8_t byte) {
  problem_ = Utf8Problem{Utf8Problem::invalid, line_, column_ + 1, 0, byte};
  return false;
}

bool Utf8ToCp437::feed(std::span<const std::uint8_t> bytes, std::string& out) {
  for (const std::uint8_t b : bytes) {
    if (wanted_ > 0) {
      if ((b & 0xC0) != 0x80) return broken(b);
      bits_ = (bits_ << 6) | (b & 0x3Fu);
      if (--wanted_ > 0) continue;
      // Overlong forms, the surrogates and what lies past U+10FFFF are no
      // characters.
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

bool Utf8ToCp437::finish() {
  if (wanted_ == 0) return true;
  problem_ = Utf8Problem{Utf8Problem::cut_short, line_, column_ + 1, 0, 0};
  return false;
}

std::unique_ptr<HostFile> spool_as_cp437(HostFile& in, Spool& spool, Utf8Problem& problem) {
  Utf8ToCp437 decoder;
  std::vector<std::uint8_t> block(256 * 1024);
  std::string text;
  text.reserve(block.size());
  for (;;) {
    const IoResult r = in.read(block);
    if (r.error != 0) fail(read_failure_code(r.error), place::read_record, r.error);
    text.clear();
    const bool good = decoder.feed({block.data(), r.bytes}, text);
    if (!good) {
      problem = decoder.problem();
      return nullptr;
    }
    spool.write(text);
    if (r.bytes < block.size()) break;
  }
  if (!decoder.finish()) {
    problem = decoder.problem();
    return nullptr;
  }
  return spool.rewound();
}

}  // namespace kestra
