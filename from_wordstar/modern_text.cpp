/*
 * Puts each note's marker both in the body and in the note store, gathers the note's text in the
 * store alone, and finish() writes the store out after the body.
 */
#include "from_wordstar/modern_text.h"

#include <string>

#include "from_wordstar/decode_behind.h"
#include "from_wordstar/decoder_loop.h"
#include "from_wordstar/modern_lines_impl.h"

namespace kestra {

template class ModernLines<ModernTextRenderer>;
template void Decoder::run_as<ModernTextRenderer>(ByteSource& source);
template std::size_t Decoder::run_part_as<ModernTextRenderer>(std::span<const std::uint8_t> bytes,
                                                            std::uint64_t offset, bool final);
template void decoded_events::play<ModernTextRenderer>(std::span<const char> events,
                                              ModernTextRenderer& sink);

void ModernTextRenderer::put_note(std::string_view utf8) {
  if (!note_started_) {
    // "[n] text": the space after the marker comes with the note's text.
    notes_.append(" ");
    note_started_ = true;
  }
  notes_.append(utf8);
}

// Taken only when line_ends_ exceeds StoredLineEnds, more than line_opened() can store in one
// window.
void ModernTextRenderer::write_line_ends() {
  for (; line_ends_ > 0; --line_ends_) out_.line_end();
  line_open_ = false;
  wrote_ = true;
}

void ModernTextRenderer::note_opened(unsigned number) {
  const std::string marker = "[" + std::to_string(number) + "]";
  put(Place::body, marker);
  notes_.append(marker);
  note_started_ = false;
}

// A note without text leaves "[n]" alone, with no space after it.
void ModernTextRenderer::note_closed() { notes_.append(out_.line_end_text()); }

void ModernTextRenderer::finish() {
  // First, since a held line head released here can still open a line.
  end_of_text();
  // Text then two hard returns leaves line_ends_ at 2, yet one line end is written.
  if (line_open_) {
    out_.line_end();
    wrote_ = true;
  }
  if (notes_.empty()) return;
  if (wrote_) out_.line_end();
  notes_.write_to(out_.stream());
}

}  // namespace kestra
