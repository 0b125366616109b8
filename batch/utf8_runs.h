#pragma once
// to-wordstar --utf8's quick way through text: runs of ASCII copied many
// bytes at a time, and the characters beyond it that need no care decoded
// as they come, the line ends counted on the way, so that the decoding
// looks at each byte once. What the runs leave (a problem, a character
// cut by the end of the bytes, the byte order mark) the decoder takes one
// byte at a time.
#include <cstdint>
#include <span>

namespace kestra {

// What a run carries on from the one before it and leaves to the next.
struct RunState {
  std::uint8_t* out = nullptr;  // where the next byte is written
  std::uint64_t triples = 0;    // written so far
  std::uint64_t lines = 0;      // line ends so far
  bool after_cr = false;        // the last byte written was a CR
};

// Decodes from `p` until `end` or a byte to be taken one at a time, and
// says where it stopped. `table` is code page 437's byte for each
// character of the Basic Multilingual Plane, 0 where it has none. Stores
// whole vector pieces, past the bytes it writes (what follows writes over
// them) but not past the room that Utf8ToCp437 asks for the bytes.
using Utf8Run = const std::uint8_t* (*)(const std::uint8_t* p, const std::uint8_t* end,
                                         const std::uint8_t* table, RunState& state);

// A way of doing it: its runs for bare bytes and for triples (1Bh xx 1Ch).
struct Utf8Way {
  const char* name;
  Utf8Run bare;
  Utf8Run triples;
};

// The ways of this build that the processor can run, the widest last (64
// bytes at a time with AVX2, chosen when the program starts; 16 at a time
// with SSE2; else byte by byte). A decoder takes the widest; the tests
// hold each to the same model.
std::span<const Utf8Way> utf8_ways();

}  // namespace kestra
