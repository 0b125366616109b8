#pragma once
// The pieces of plain text as the rules cut them, found a block at a time,
// for the softeners with and without marks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/streams.h"
#include "to_wordstar/extended_pieces.h"
#include "to_wordstar/piece_reader.h"
#include "to_wordstar/quiet_softener.h"
#include "to_wordstar/soften.h"

namespace kestra::soften {

// The pieces of plain text, given one by one to `put(bytes, size, full,
// high)` as the rules cut them, with the bytes from 80h to be written as
// triples (none for the classic rules). With extended characters the
// pieces are cut again by the bytes written.
template <class Put>
void find_pieces(InputStream& in, const SoftenOptions& options, Put& put) {
  static const HighBytes None;
  const auto plain = [&](const std::uint8_t* bytes, std::size_t size, bool full)
                         __attribute__((always_inline)) { put(bytes, size, full, None); };
  if (!options.extended_characters) {
    read_pieces(in, options.lf_ends_line, plain);
    return;
  }
  if (options.triples_written) {
    // Copied as they are: the triples are there already.
    read_pieces<true>(in, options.lf_ends_line, plain);
    return;
  }
  struct Give {
    Put& put;
    void convert(std::string_view piece, bool full, bool) {
      const auto* const bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
      put(bytes, piece.size(), full, HighBytes(bytes, piece.size()));
    }
  } give{put};
  ExtendedPieces<Give> pieces(give);
  read_pieces(
      in, options.lf_ends_line,
      [&](const std::uint8_t* bytes, std::size_t size, bool) {
        // The tests that take() starts with, made here on the piece as it
        // lies, with its bytes from 80h found once.
        if (!pieces.holding()) {
          const HighBytes high(bytes, size);
          if (!high.any || (size < LineLimit && high.fit(size))) {
            put(bytes, size, !high.any && size == LineLimit, high);
            return;
          }
        }
        pieces.take({reinterpret_cast<const char*>(bytes), size});
      });
  pieces.finish();
}

// A softener's whole conversion: every piece through its convert(), then
// its finish().
template <class Softener>
void soften_with(InputStream& in, const SoftenOptions& options, Softener& softener) {
  // Inlined into each reader of pieces, whose loop it is the body of.
  auto put = [&](const std::uint8_t* bytes, std::size_t size, bool full,
                 const HighBytes& high) __attribute__((always_inline)) {
    softener.convert(bytes, size, full, high);
  };
  find_pieces(in, options, put);
  softener.finish();
}

}  // namespace kestra::soften
