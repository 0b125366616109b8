/*
 * Turns the line and code events of the decoder into calls on a Markdown writer. Text collects in
 * a room, and is passed on before any other call so that the writer sees everything in document
 * order. How a line ended is held in `held_` until the next one shows whether a break, a line end
 * or an empty line belongs between them.
 */
#include "from_wordstar/markdown_render.h"

#include <algorithm>

#include "from_wordstar/decode_behind.h"
#include "from_wordstar/decoder_loop.h"
#include "from_wordstar/modern_lines_impl.h"

namespace kestra {

template class ModernLines<MarkdownRenderer>;
template void Decoder::run_as<MarkdownRenderer>(ByteSource& source);
template std::size_t Decoder::run_part_as<MarkdownRenderer>(std::span<const std::uint8_t> bytes,
                                                          std::uint64_t offset, bool final);
template void decoded_events::play<MarkdownRenderer>(std::span<const char> events,
                                              MarkdownRenderer& sink);

namespace {

using Toggle = MarkdownWriter::Toggle;

// The WordStar code of each toggle, in the order of Toggle.
constexpr std::uint8_t ToggleCodes[] = {0x02, 0x04, 0x19, 0x13, 0x18, 0x14, 0x16};

}  // namespace

// `output_` is declared before `writer_`, so the writer exists when the reference is bound to it.
MarkdownRenderer::MarkdownRenderer(OutputStream& out, const ModernOptions& options,
                                   NoteStore& notes)
    : ModernLines(options),
      output_(std::make_unique<MarkdownOutput>(out, notes)),
      writer_(output_->writer()),
      hard_breaks_(!options.text_file) {}

MarkdownRenderer::MarkdownRenderer(MarkdownCalls& writer, const ModernOptions& options)
    : ModernLines(options), writer_(writer), hard_breaks_(!options.text_file) {
  in_place_ = writer.keep_text_room(room_);
}

MarkdownRenderer::State MarkdownRenderer::state() const {
  State s{lines_state(), *this, {}, {}};
  if (!in_place_ && gathered_from_ != nullptr)
    s.gathered.assign(gathered_from_, static_cast<std::size_t>(room_.at - gathered_from_));
  if (output_) s.writer = output_->writer().state();
  return s;
}

void MarkdownRenderer::pass_gathered() {
  writer_.text({gathered_from_, static_cast<std::size_t>(room_.at - gathered_from_)});
  room_.at = gathered_from_;
}

// Gathered text goes out first, because the pointers then restart at the buffer's beginning. A
// request larger than GatherSize gets its full size.
void MarkdownRenderer::more_room(std::size_t n) {
  if (in_place_) return writer_.more_text_room(n);
  pass_text();
  const std::size_t size = std::max(n, GatherSize);
  gathered_from_ = room_.at = gathered_.room(size);
  room_.limit = gathered_from_ + size;
}

void MarkdownRenderer::line_opened_rest() {
  if (held_ == Held::page) writer_.line_end();  // the empty line that ends the paragraph
  held_ = Held::nothing;
}

// After a text line two line ends are due, its own and the empty line's; after a page break the
// first is already written.
void MarkdownRenderer::empty_line_closed() {
  if (held_ == Held::line) writer_.line_end();
  writer_.line_end();
  held_ = Held::nothing;
}

// A second break in a row finds `page` held and adds nothing.
void MarkdownRenderer::page_broken() {
  if (held_ != Held::line) return;
  pass_text();
  writer_.line_end();
  held_ = Held::page;
}

bool MarkdownRenderer::emphasis(Place where, std::uint8_t code) {
  // A comment is never printed: its codes mean nothing to the text.
  if (where == Place::comment) return false;
  for (std::size_t t = 0; t < std::size(ToggleCodes); ++t) {
    if (ToggleCodes[t] != code) continue;
    pass_text();
    std::uint8_t& on = where == Place::note ? note_toggles_ : body_toggles_;
    // Code 0x13 is at index 3, so it flips bit 3: 0 becomes 8 and underline goes on, and the next
    // 0x13 turns it off.
    on ^= static_cast<std::uint8_t>(1u << t);
    writer_.style(static_cast<Toggle>(t), (on >> t & 1) != 0);
    return true;
  }
  return false;
}

void MarkdownRenderer::note_opened(unsigned number) {
  pass_text();
  writer_.footnote_ref(number);
  writer_.begin_footnote(number);
  // The body's toggles stay as they are, and hold again after the note.
  note_toggles_ = 0;
}

void MarkdownRenderer::note_closed() {
  pass_text();
  writer_.end_footnote();
}

void MarkdownRenderer::finish() {
  end_of_text();
  pass_text();
  if (output_) output_->finish();
}

void MarkdownOutput::finish() {
  writer_.finish();
  if (notes_.empty()) return;
  // Without body text the footnotes start the output, with no empty line before them.
  if (writer_.body_written()) out_.write_byte('\n');
  notes_.write_to(out_);
}

}  // namespace kestra
