#pragma once
// Decoding on a thread of its own, ahead of the renderer: for the readings
// whose renderers shape every run of text (--modern, --markdown), the
// decoder's share of the work is then done beside theirs, not before it.
//
// The decoder's events are recorded in blocks, handed over a few at a
// time, and played to the sink in the caller's thread in the order they
// came, exactly as if the decoder had called it: the sink sees the same
// calls with the same bytes, so it writes the same output. A failure of the
// reading is raised in the caller's thread once every event before it has
// been played, as it would have been raised there; a failure of the sink
// stops the decoding at its next block. Where no thread can be had, the
// decoding is done in the caller's thread.
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/decoded_sink.h"
#include "from_wordstar/decoder.h"

namespace kestra {
namespace decoded_events {

// An event is its kind, then its bytes: a text's length (4 bytes) and the
// text, a wide text's count after them; a code's byte; the CR and LF; a
// note's kind and number (4 bytes); a sequence's type. A text and the line
// end straight after it, as most lines of a document end, are one event:
// the text's, then the CR and LF.
enum class Event : char {
  text,
  marked_text,
  wide,
  code,
  cr_lf,
  soft_space,
  note_begin,
  note_end,
  sequence,
  text_cr_lf,
  marked_text_cr_lf
};

inline std::uint32_t count_at(const char* p) {
  std::uint32_t n;
  std::memcpy(&n, p, 4);
  return n;
}

// A sink whose text and line ends may be inlined into the player.
template <typename Sink>
concept InlinedText = requires(Sink& sink, std::string_view s, std::uint8_t b) {
  sink.text_inline(s);
  sink.marked_text_inline(s);
  sink.cr_lf_inline(b, b);
};

template <typename Sink>
[[gnu::always_inline]] inline void text(Sink& sink, std::string_view s) {
  if constexpr (InlinedText<Sink>) sink.text_inline(s);
  else sink.text(s);
}
template <typename Sink>
[[gnu::always_inline]] inline void marked_text(Sink& sink, std::string_view s) {
  if constexpr (InlinedText<Sink>) sink.marked_text_inline(s);
  else sink.marked_text(s);
}
template <typename Sink>
[[gnu::always_inline]] inline void cr_lf(Sink& sink, const char* p) {
  const auto cr = static_cast<std::uint8_t>(p[0]);
  const auto lf = static_cast<std::uint8_t>(p[1]);
  if constexpr (InlinedText<Sink>) sink.cr_lf_inline(cr, lf);
  else sink.cr_lf(cr, lf);
}

// Calls `sink` as the events recorded say; Sink's own type makes each call
// a direct one.
template <typename Sink>
void play(std::span<const char> events, Sink& sink) {
  const char* p = events.data();
  const char* const end = p + events.size();
  while (p != end) {
    const auto event = static_cast<Event>(*p++);
    switch (event) {
      case Event::text: {
        const std::string_view s(p + 4, count_at(p));
        p += 4 + s.size();
        text(sink, s);
        break;
      }
      case Event::marked_text: {
        const std::string_view s(p + 4, count_at(p));
        p += 4 + s.size();
        marked_text(sink, s);
        break;
      }
      case Event::text_cr_lf:
      case Event::marked_text_cr_lf: {
        const std::string_view s(p + 4, count_at(p));
        p += 4 + s.size();
        if (event == Event::text_cr_lf) text(sink, s);
        else marked_text(sink, s);
        cr_lf(sink, p);
        p += 2;
        break;
      }
      case Event::wide: {
        const std::string_view s(p + 4, count_at(p));
        p += 4 + s.size();
        sink.wide(s, count_at(p));
        p += 4;
        break;
      }
      case Event::code:
        sink.code(static_cast<std::uint8_t>(*p++));
        break;
      case Event::cr_lf:
        cr_lf(sink, p);
        p += 2;
        break;
      case Event::soft_space:
        sink.soft_space();
        break;
      case Event::note_begin:
        sink.note_begin(static_cast<NoteKind>(p[0]), count_at(p + 1));
        p += 5;
        break;
      case Event::note_end:
        sink.note_end();
        break;
      case Event::sequence:
        sink.sequence(static_cast<std::uint8_t>(*p++));
        break;
    }
  }
}

}  // namespace decoded_events

// Plays one block of recorded events.
using EventPlayer = std::function<void(std::span<const char> events)>;

// Decoder(options, ..., problems).run(source) on a thread of its own, its
// events played by `play` in the caller's thread, the problems told in the
// decoding thread; the decoder's stats. Nothing when no thread could be
// had, before anything is read. The decoder starts in `start`: where one
// left off that decoded the bytes before the source's position.
std::optional<DecodeStats> decode_behind(ByteSource& source, const DecodeOptions& options,
                                         ProblemSink problems, const EventPlayer& play,
                                         const DecoderState& start = {});

// The same into `sink`, decoded in the caller's thread where no other can
// be had.
template <typename Sink>
DecodeStats decode_behind(ByteSource& source, const DecodeOptions& options, Sink& sink,
                          ProblemSink problems) {
  const std::optional<DecodeStats> stats = decode_behind(
      source, options, problems,
      [&sink](std::span<const char> events) { decoded_events::play(events, sink); });
  if (stats) return *stats;
  Decoder decoder(options, sink, std::move(problems));
  decoder.run(source);
  return decoder.stats();
}

}  // namespace kestra
