#include "batch/utf8.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/channel_places.h"
#include "platform/cp437.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"
#include "platform/streams.h"

namespace kestra {

namespace {

// Code page 437's byte for each character of the Basic Multilingual Plane
// (where its glyphs all are), 0 where it has none. Looked up once for the
// glyphs' own characters, so that it says what cp437_from_unicode says.
const std::uint8_t* bmp_table() {
  static std::uint8_t table[0x10000];
  static const bool made = [] {
    for (int b = 128; b < 256; ++b) {
      const std::string_view glyph = cp437_utf8(static_cast<std::uint8_t>(b));
      const auto u = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(glyph[i])); };
      // The glyph's first character.
      char32_t code = u(0);
      if (code >= 0xE0 && glyph.size() >= 3)
        code = ((code & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
      else if (code >= 0xC0 && glyph.size() >= 2)
        code = ((code & 0x1F) << 6) | (u(1) & 0x3F);
      if (code >= 0x80 && code < 0x10000)
        if (const auto byte = cp437_from_unicode(code)) table[code] = *byte;
    }
    return true;
  }();
  (void)made;
  return table;
}

std::uint8_t cp437_byte(char32_t c) {
  if (c < 0x10000) return bmp_table()[c];
  return cp437_from_unicode(c).value_or(0);
}

}  // namespace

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

// The column from what was written: a character is one byte there (the
// byte order mark none). The lines were counted as the bytes were written.
void Utf8ToCp437::count_columns(const std::uint8_t* bytes, std::size_t n) {
  // The characters after the last line end; a triple's middle byte, the
  // one from 80h, stands for two more bytes than characters.
  std::size_t last = n;
  while (last > 0 && bytes[last - 1] != '\r' && bytes[last - 1] != '\n') --last;
  std::size_t after = n - last;
  if (triples_)
    for (std::size_t k = last; k < n; ++k) after -= bytes[k] >= 0x80 ? 2 : 0;
  column_ = last == 0 ? column_ + after : after;
}

void Utf8ToCp437::put_high(std::uint8_t byte, std::uint8_t*& out) {
  after_cr_ = false;
  if (!triples_) {
    *out++ = byte;
    return;
  }
  out[0] = 0x1B;
  out[1] = byte;
  out[2] = 0x1C;
  out += 3;
  ++triples_written_;
}

bool Utf8ToCp437::character(char32_t c, std::uint8_t*& out) {
  const bool first = first_;
  first_ = false;
  if (c < 0x80) {
    // A line ends at each CR, and at each LF that no CR comes just before.
    if (c == '\r' || (c == '\n' && !after_cr_)) ++line_;
    after_cr_ = c == '\r';
    *out++ = static_cast<std::uint8_t>(c);
  } else if (first && c == 0xFEFF) {
    // The byte order mark some editors put first: no text.
  } else if (const std::uint8_t byte = cp437_byte(c); byte != 0) {
    put_high(byte, out);
  } else {
    problem_ = Utf8Problem{Utf8Problem::unmapped, 0, 0, c, 0};
    stopped_ = true;
    return false;
  }
  return true;
}

bool Utf8ToCp437::broken(std::uint8_t byte) {
  problem_ = Utf8Problem{Utf8Problem::invalid, 0, 0, 0, byte};
  stopped_ = true;
  return false;
}

bool Utf8ToCp437::step(std::uint8_t b, std::uint8_t*& out) {
  if (wanted_ > 0) {
    if ((b & 0xC0) != 0x80) return broken(b);
    bits_ = (bits_ << 6) | (b & 0x3Fu);
    if (--wanted_ > 0) return true;
    // Overlong forms, the surrogates and what lies past U+10FFFF are no
    // characters.
    if (bits_ < least_ || (bits_ >= 0xD800 && bits_ <= 0xDFFF) || bits_ > 0x10FFFF)
      return broken(b);
    return character(bits_, out);
  }
  if (b < 0x80) return character(b, out);
  if (b >= 0xC2 && b <= 0xDF) {
    wanted_ = 1, bits_ = b & 0x1Fu, least_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    wanted_ = 2, bits_ = b & 0x0Fu, least_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    wanted_ = 3, bits_ = b & 0x07u, least_ = 0x10000;
  } else {
    return broken(b);
  }
  return true;
}

std::size_t Utf8ToCp437::convert(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
  if (stopped_) return 0;
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  std::uint8_t* o = out;
  // Where the characters written so far leave the lines and columns; at a
  // problem, where it stands.
  const auto done = [&] {
    const auto n = static_cast<std::size_t>(o - out);
    count_columns(out, n);
    written_ += n;
    if (stopped_) {
      problem_.line = line_;
      problem_.column = column_ + 1;
    }
    return n;
  };
  // The first character, which may be the byte order mark, the slow way.
  while (first_ && p != end)
    if (!step(*p++, o)) return done();
  const std::uint8_t* const table = bmp_table();
  const Utf8Run run = triples_ ? way_->triples : way_->bare;
  while (p != end) {
    if (wanted_ == 0) {
      RunState state{o, triples_written_, line_, after_cr_};
      p = run(p, end, table, state);
      o = state.out;
      triples_written_ = state.triples;
      line_ = state.lines;
      after_cr_ = state.after_cr;
      if (p == end) break;
    }
    // What the quick way leaves: a character cut by the end of the bytes,
    // or a problem.
    if (!step(*p++, o)) return done();
  }
  return done();
}

bool Utf8ToCp437::feed(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::size_t at = out.size();
  out.resize(at + room(bytes.size()));
  const std::size_t n = convert(bytes, reinterpret_cast<std::uint8_t*>(out.data()) + at);
  out.resize(at + n);
  return !stopped_;
}

bool Utf8ToCp437::finish() {
  if (stopped_) return false;
  if (wanted_ == 0) return true;
  problem_ = Utf8Problem{Utf8Problem::cut_short, line_, column_ + 1, 0, 0};
  stopped_ = true;
  return false;
}

std::size_t Utf8ToCp437::end_of_text(std::uint8_t* out) const {
  if (!triples_) return 0;
  const std::uint64_t bare = written_ - 2 * triples_written_;
  out[0] = bare % RecordSize == 0 ? 0x1A : 0x00;
  return 1;
}

std::unique_ptr<HostFile> spool_as_cp437(HostFile& in, Spool& spool, Utf8Problem& problem,
                                         bool triples) {
  constexpr std::size_t BlockSize = 256 * 1024;
  Utf8ToCp437 decoder(triples);
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize);
  // Handed to the spool as it is, which may give another back.
  const std::size_t room = decoder.room(BlockSize);
  OutputBlock text = new_output_block(room);
  for (;;) {
    const IoResult r = in.read({block.get(), BlockSize});
    if (r.error != 0) fail(read_failure_code(r.error), place::ReadRecord, r.error);
    const std::size_t n =
        decoder.convert({block.get(), r.bytes}, reinterpret_cast<std::uint8_t*>(text.bytes.get()));
    if (decoder.stopped()) {
      problem = decoder.problem();
      return nullptr;
    }
    spool.write(text, n);
    if (r.bytes < BlockSize) break;
  }
  if (!decoder.finish()) {
    problem = decoder.problem();
    return nullptr;
  }
  std::uint8_t end[1];
  const std::size_t n = decoder.end_of_text(end);
  if (n != 0) spool.write({reinterpret_cast<const char*>(end), n});
  return spool.rewound();
}

}  // namespace kestra
