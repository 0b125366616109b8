#pragma once
// The decoder's loops, for a sink of a type known where they are
// instantiated: decoder.cpp makes them for any DecodedSink (each event a
// virtual call), a renderer's file for its own final type, so that every
// event is a direct call and the renderer's code for it is inlined there.
#include <algorithm>
#include <bit>
#include <cassert>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "from_wordstar/decoder.h"
#include "from_wordstar/text_runs.h"
#include "from_wordstar/utf8_scan.h"

namespace kestra {
namespace decoding {

inline constexpr std::uint8_t EndMarker = 0x1A;
inline constexpr std::uint8_t Escape = 0x1B;
inline constexpr std::uint8_t EscapeEnd = 0x1C;
// The longest UTF-8 character.
inline constexpr std::size_t Utf8Longest = 4;

// The leading run of printable ASCII.
inline std::size_t ascii_run(const std::uint8_t* from, std::size_t limit) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  for (; i + 16 <= limit; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    // Compared as signed bytes, those from 80h on are below 20h as well.
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops));
  }
#endif
  while (i < limit && from[i] >= 0x20 && from[i] < 0x7F) ++i;
  return i;
}

// Two bytes as a little-endian number, and 0Dh 0Ah as one.
inline std::uint16_t two_bytes(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline constexpr std::uint16_t CrLf = 0x0A0D;

inline bool is_note_type(std::uint8_t type) {
  return type >= sequence_type::Footnote && type <= sequence_type::Comment;
}
}  // namespace decoding

template <typename Sink>
void Decoder::run_as(ByteSource& source) {
  assert(dynamic_cast<Sink*>(&sink_) != nullptr);
  Sink& sink = static_cast<Sink&>(sink_);
  for (;;) {
    const std::span<const std::uint8_t> view = source.available();
    if (view.empty()) {
      stats_.text_end = source.position();
      return;
    }
    need_ = 0;
    const std::size_t used = decode(sink, view, source.position(), source.exhausted(), 0);
    source.consume(used);
    if (ended_) return;
    if (need_ != 0) source.ensure(need_);
  }
}

template <typename Sink>
std::size_t Decoder::run_part_as(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                                 bool final) {
  assert(dynamic_cast<Sink*>(&sink_) != nullptr);
  if (ended_) return 0;
  need_ = 0;
  const std::size_t used = decode(static_cast<Sink&>(sink_), bytes, offset, final, 0);
  if (final && !ended_) stats_.text_end = offset + used;
  return used;
}

template <typename Sink>
std::size_t Decoder::decode(Sink& sink, std::span<const std::uint8_t> bytes, std::uint64_t offset, bool final,
                            int depth) {
  if (is_document(options_.reading)) return document(sink, bytes, offset, final, depth);
  return plain_text(sink, bytes, offset, final);
}

template <typename Sink>
std::size_t Decoder::document(Sink& sink, std::span<const std::uint8_t> bytes, std::uint64_t offset,
                              bool final, int depth) {
  const std::uint8_t* const p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  char run[decoding::RunChunk];
  while (i < n) {
    const std::uint8_t b = p[i];
    // Text: a run of it, taken whole. Any other byte is looked at alone.
    if (run_starts_[b]) {
      if (line_start_ && depth == 0 && (b & 0x7F) == '.') {
        if (n - i < 3 && !final) {
          need_ = 3;
          return i;
        }
        count_dot_command(bytes.subspan(i, std::min<std::size_t>(3, n - i)));
      }
      const std::size_t limit = std::min(n - i, decoding::RunChunk);
      // A sink that keeps the text may give the room for it, so that the
      // run is cleared straight into place.
      constexpr bool places = requires(Sink& s) { s.run_room(); };
      char* to = run;
      if constexpr (places) to = sink.run_room();
      const auto [taken, soft_spaces] = take_run_(p + i, limit, to, stats_);
      const bool marked = soft_spaces && options_.soft_space_marks;
      i += taken;
      // The line end straight after the text, as most lines have one, is
      // taken with it: what the loop would do with it next, sooner.
      // Both bytes looked at in one load, bit 7 of each cleared.
      if (n - i >= 2 && (decoding::two_bytes(p + i) & 0x7F7F) == decoding::CrLf) {
        const std::uint8_t cr = p[i];
        const std::uint8_t lf = p[i + 1];
        if (cr == 0x8D) ++stats_.soft_returns;
        else if (lf == 0x0A) ++stats_.hard_returns;
        if constexpr (places) {
          sink.run_placed(taken, marked, cr, lf);
        } else {
          if (marked) sink.marked_text({run, taken});
          else sink.text({run, taken});
          sink.cr_lf(cr, lf);
        }
        line_start_ = true;
        i += 2;
        continue;
      }
      if constexpr (places) {
        sink.run_placed(taken, marked);
      } else if (marked) {
        sink.marked_text({run, taken});
      } else {
        sink.text({run, taken});
      }
      line_start_ = false;
      continue;
    }
    if (b == decoding::EndMarker && depth == 0) {
      ended_ = true;
      stats_.end_marker = true;
      stats_.text_end = offset + i;
      return i + 1;
    }
    if (b == decoding::Escape) {
      if (n - i < 3 && !final) {
        need_ = 3;
        return i;
      }
      if (n - i >= 3 && p[i + 2] == decoding::EscapeEnd) {
        ++stats_.extended;
        sink.wide(code_page_utf8(options_.code_page, p[i + 1]), 1);
        line_start_ = false;
        i += 3;
        continue;
      }
    }
    if (b == SequenceMark && sequences_) {
      if (!final) {
        // The whole sequence in hand before it is judged.
        if (n - i < SequenceLead) {
          need_ = SequenceLead;
          return i;
        }
        const std::size_t length = std::size_t{p[i + 1]} + (std::size_t{p[i + 2]} << 8) + 3;
        if (n - i < length) {
          need_ = length;
          return i;
        }
      }
      SequenceCheck check = check_sequence(bytes.subspan(i));
      if (check.fault == SequenceFault::none && depth > 0 && decoding::is_note_type(check.type)) {
        check.fault = SequenceFault::too_deep;
        // Its closing 1Dh is no sequence of its own: one report is enough.
        quiet_mark_ = offset + i + check.length() - 1;
      }
      if (check.fault == SequenceFault::none) {
        sequence(sink, check, bytes.subspan(i, check.length()), offset + i);
        i += check.length();
        continue;
      }
      malformed(offset + i, check);
      // The 1Dh goes on as an ordinary byte, a code.
    }
    if (b == decoding::SoftSpace) {
      ++stats_.soft_spaces;
      sink.soft_space();
      line_start_ = false;
      ++i;
      continue;
    }
    // A code.
    const std::uint8_t c = b & 0x7F;
    if (c == 0x0D) {
      if (n - i < 2 && !final) {
        need_ = 2;
        return i;
      }
      const std::uint8_t next = n - i >= 2 ? p[i + 1] : 0;
      if ((next & 0x7F) == 0x0A) {
        if (b == 0x8D) ++stats_.soft_returns;
        else if (next == 0x0A) ++stats_.hard_returns;
        sink.cr_lf(b, next);
        line_start_ = true;
        i += 2;
        continue;
      }
    } else if (c != 0x0A && c != 0x7F) {
      ++stats_.codes[c];
    }
    sink.code(b);
    line_start_ = c == 0x0A;
    ++i;
  }
  return i;
}

template <typename Sink>
std::size_t Decoder::plain_text(Sink& sink, std::span<const std::uint8_t> bytes, std::uint64_t offset,
                                bool final) {
  const std::uint8_t* const p = bytes.data();
  const std::size_t n = bytes.size();
  const bool utf8 = options_.reading == DocumentKind::utf8_text;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t taken = decoding::ascii_run(p + i, n - i);
    if (taken > 0) {
      sink.text({reinterpret_cast<const char*>(p + i), taken});
      i += taken;
      continue;
    }
    const std::uint8_t b = p[i];
    if (b == decoding::EndMarker) {
      ended_ = true;
      stats_.end_marker = true;
      stats_.text_end = offset + i;
      return i + 1;
    }
    if (b < 0x80) {
      if (b == 0x0D) {
        if (n - i < 2 && !final) {
          need_ = 2;
          return i;
        }
        // Every line end of text is counted: CR LF, LF, or a CR alone.
        ++stats_.hard_returns;
        if (n - i >= 2 && p[i + 1] == 0x0A) {
          sink.cr_lf(0x0D, 0x0A);
          i += 2;
          continue;
        }
      } else if (b == 0x0A) {
        ++stats_.hard_returns;
      } else if (b != 0x7F) {
        ++stats_.codes[b];
      }
      sink.code(b);
      ++i;
      continue;
    }
    if (utf8) {
      // As many whole characters as there are in a row.
      std::size_t j = i;
      std::size_t characters = 0;
      bool incomplete = false;
      while (j < n && p[j] >= 0x80) {
        const std::size_t length = utf8_character_length(bytes.subspan(j), incomplete);
        if (length == 0) break;
        j += length;
        ++characters;
      }
      if (characters > 0)
        sink.wide({reinterpret_cast<const char*>(p + i), j - i}, characters);
      if (incomplete && !final) {
        need_ = decoding::Utf8Longest;
        return j;
      }
      if (characters > 0) {
        i = j;
        continue;
      }
      ++stats_.invalid_utf8;
    }
    sink.wide(code_page_utf8(options_.code_page, b), 1);
    ++i;
  }
  return i;
}

template <typename Sink>
void Decoder::sequence(Sink& sink, const SequenceCheck& check, std::span<const std::uint8_t> whole,
                       std::uint64_t offset) {
  ++stats_.sequences[check.type];
  const std::span<const std::uint8_t> payload = whole.subspan(4, check.count - SmallestCount);
  switch (check.type) {
    case sequence_type::Footnote:
      ++stats_.footnotes;
      return note(sink, NoteKind::footnote, payload, offset + 4);
    case sequence_type::Endnote:
      ++stats_.endnotes;
      return note(sink, NoteKind::endnote, payload, offset + 4);
    case sequence_type::Annotation:
      ++stats_.annotations;
      return note(sink, NoteKind::annotation, payload, offset + 4);
    case sequence_type::Comment:
      ++stats_.comments;
      return note(sink, NoteKind::comment, payload, offset + 4);
    case sequence_type::ParagraphNumber:
      ++stats_.paragraph_numbers;
      break;
    case sequence_type::Font:
      // Width, height, then the typestyle word, whose bits 13-12 name the
      // code page.
      if (payload.size() >= 6) ++stats_.font_pages[(payload[5] >> 4) & 3];
      break;
    default:
      break;
  }
  sink.sequence(check.type);
}

template <typename Sink>
void Decoder::note(Sink& sink, NoteKind kind, std::span<const std::uint8_t> payload, std::uint64_t offset) {
  const unsigned number = kind == NoteKind::comment ? 0 : next_note_++;
  sink.note_begin(kind, number);
  const std::size_t preamble = std::min(payload.size(), NotePreamble);
  const bool line_start = line_start_;
  decode(sink, payload.subspan(preamble), offset + preamble, true, 1);
  line_start_ = line_start;
  sink.note_end();
}

}  // namespace kestra
