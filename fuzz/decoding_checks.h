#pragma once
// What must hold for any input to to-wordstar --utf8's decoding: the
// property that the fuzz target for it checks, and that
// tests/test_fuzz_regressions.cpp checks again on every kept input. The
// check returns "" when all holds, or what did not.
//
// The first bytes of a case are settings: byte 0 bit 0 triples, bit 1 the
// source read ahead on a thread; byte 1 the size of the feeds (1 to 256);
// byte 2 the size of the reads (1 to 1021). The rest is the input.
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "batch/cp437_reading.h"
#include "batch/utf8.h"
#include "fuzz/conversion_checks.h"
#include "support/memory_files.h"

namespace kestra::fuzz {

struct Decoded {
  std::string bytes;  // what was written, and after the text its end
  bool good = true;
  std::string problem;  // its description, when not good
};

// The input given to one decoder in feeds of `feed` bytes.
inline Decoded decoded_in_feeds(std::span<const std::uint8_t> input, bool triples, std::size_t feed) {
  Decoded d;
  Utf8ToCp437 decoder(triples);
  std::vector<std::uint8_t> out;
  for (std::size_t at = 0; at < input.size() && d.good; at += feed) {
    const std::size_t n = std::min(feed, input.size() - at);
    out.resize(decoder.room(n));
    const std::size_t written = decoder.convert(input.subspan(at, n), out.data());
    d.bytes.append(reinterpret_cast<const char*>(out.data()), written);
    d.good = !decoder.stopped();
  }
  if (d.good && !decoder.finish()) d.good = false;
  if (d.good) {
    std::uint8_t end[1];
    d.bytes.append(reinterpret_cast<const char*>(end), decoder.end_of_text(end));
  } else {
    d.problem = decoder.problem().describe();
  }
  return d;
}

inline std::string check_utf8_decoding(std::span<const std::uint8_t> data) {
  const auto at = [&](std::size_t i) -> unsigned { return i < data.size() ? data[i] : 0; };
  const bool triples = (at(0) & 1) != 0;
  const bool ahead = (at(0) & 2) != 0;
  const std::size_t feed = 1 + at(1);
  const std::size_t piece = 1 + 4 * at(2);
  const std::span<const std::uint8_t> input =
      data.size() > 3 ? data.subspan(3) : std::span<const std::uint8_t>{};
  const std::string name = std::string("utf8 decoding") + (triples ? " with triples" : "");

  const Decoded whole = decoded_in_feeds(input, triples, std::max<std::size_t>(1, input.size()));
  const Decoded fed = decoded_in_feeds(input, triples, feed);
  if (fed.good != whole.good || fed.problem != whole.problem)
    return name + ": in feeds of " + std::to_string(feed) + " a problem told otherwise: '" + fed.problem +
           "' against '" + whole.problem + "'";
  if (fed.bytes != whole.bytes)
    return difference(name + ": in feeds of " + std::to_string(feed), fed.bytes, whole.bytes);
  // Triples: the same characters, each from 80h in its triple.
  if (triples) {
    const Decoded bare = decoded_in_feeds(input, false, std::max<std::size_t>(1, input.size()));
    std::string want;
    for (const char b : bare.bytes) {
      if (static_cast<std::uint8_t>(b) >= 0x80) want += std::string{'\x1B', b, '\x1C'};
      else want += b;
    }
    const std::string text = whole.good ? whole.bytes.substr(0, whole.bytes.size() - 1) : whole.bytes;
    if (text != want) return difference(name + ": against the bare bytes tripled", text, want);
    if (bare.problem != whole.problem) return name + ": the problem is told otherwise with triples";
  }

  // Read as a file, in pieces: the same bytes, then the end or EILSEQ.
  Utf8Problem problem;
  const std::string source(reinterpret_cast<const char*>(input.data()), input.size());
  Cp437Reading reading(std::make_unique<test::MemoryInput>(source), problem, triples, ahead);
  std::string got;
  std::vector<std::uint8_t> buffer(piece);
  int error = 0;
  for (;;) {
    const IoResult r = reading.read(buffer);
    if (r.bytes > piece) return name + ": a read gave more than it was asked for";
    got.append(reinterpret_cast<const char*>(buffer.data()), r.bytes);
    if (r.error != 0) {
      error = r.error;
      break;
    }
    if (r.bytes < piece) break;
  }
  if (got != whole.bytes)
    return difference(name + ": read in pieces of " + std::to_string(piece), got, whole.bytes);
  if (error != (whole.good ? 0 : EILSEQ))
    return name + ": read in pieces, it ended with error " + std::to_string(error);
  if (!whole.good && problem.describe() != whole.problem)
    return name + ": read in pieces, the problem is told otherwise: '" + problem.describe() + "'";
  if (reading.close() != 0) return name + ": the reading did not close";
  return {};
}

}  // namespace kestra::fuzz
