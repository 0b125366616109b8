#include "from_wordstar/utf8_reader.h"

#include "from_wordstar/chunked_reading.h"
#include "from_wordstar/classic_text.h"
#include "from_wordstar/decode_behind.h"
#include "from_wordstar/markdown_behind.h"
#include "from_wordstar/markdown_render.h"
#include "from_wordstar/modern_text.h"
#include "from_wordstar/plain_text.h"

namespace kestra {
namespace {

template <typename Renderer>
DecodeStats render(ByteSource& source, const DecodeOptions& decode, Renderer& renderer,
                   const ReaderServices& services) {
  DecodeStats stats;
  // A file of more than one block is decoded on a thread of its own, while
  // the renderer shapes what came before; a small one costs no thread.
  source.available();
  if (services.threads && !source.exhausted()) {
    stats = decode_behind(source, decode, renderer, services.problems);
  } else {
    Decoder decoder(decode, renderer, services.problems);
    decoder.run_as<Renderer>(source);
    stats = decoder.stats();
  }
  renderer.finish();
  return stats;
}

}  // namespace

Utf8ReadResult read_as_utf8(ByteSource& source, DocumentKind kind, OutputStream& out,
                            const Utf8ReadOptions& options, const ReaderServices& services) {
  DecodeOptions decode;
  decode.reading = kind == DocumentKind::binary ? DocumentKind::cp437_text : kind;
  decode.code_page = options.code_page;
  TextOutput text(out, options.line_ends);
  Utf8ReadResult result;
  if (options.form != TextForm::classic) {
    // These forms tell soft spaces apart, and take them in the text.
    decode.soft_space_marks = true;
    const ModernOptions modern{.identify_codes = options.classic.identify_codes,
                               .comments = options.comments,
                               .text_file = !is_document(decode.reading)};
    NoteStore notes(services.scratch, services.note_memory);
    if (options.form == TextForm::markdown) {
      // A file of more than one block: in pieces on many cores, or its
      // writer in a thread of its own too.
      source.available();
      ChunkedReading pieces;
      if (services.threads && (services.chunk_size != 0 || !source.exhausted()))
        if (const std::optional<ChunkPlan> plan = chunk_plan(services))
          pieces = read_markdown_chunked(source, decode, out, modern, services, *plan);
      if (pieces.stats) {
        result.stats = *pieces.stats;
        return result;
      }
      ByteSource& from = pieces.replay ? *pieces.replay : source;
      from.available();
      if (services.threads && !from.exhausted()) {
        result.stats = render_markdown_behind(from, decode, out, modern, notes, services.problems);
      } else {
        MarkdownRenderer renderer(out, modern, notes);
        result.stats = render(from, decode, renderer, services);
      }
    } else {
      // A file of more than one block: in pieces on many cores.
      source.available();
      ChunkedReading pieces;
      if (services.threads && (services.chunk_size != 0 || !source.exhausted()))
        if (const std::optional<ChunkPlan> plan = chunk_plan(services))
          pieces = read_modern_chunked(source, decode, out, options.line_ends, modern, services, *plan);
      if (pieces.stats) {
        result.stats = *pieces.stats;
        return result;
      }
      ModernTextRenderer renderer(text, modern, notes);
      result.stats = render(pieces.replay ? *pieces.replay : source, decode, renderer, services);
    }
    return result;
  }
  if (is_document(decode.reading)) {
    // The classic rules make a soft space a space.
    decode.soft_space_text = true;
    NoteStore notes(services.scratch, services.note_memory);
    ClassicTextRenderer renderer(text, {options.classic, options.comments}, notes);
    Decoder decoder(decode, renderer, services.problems);
    decoder.run(source);
    renderer.finish();
    result.stats = decoder.stats();
  } else {
    PlainTextRenderer renderer(text);
    Decoder decoder(decode, renderer, services.problems);
    decoder.run(source);
    renderer.finish();
    result.stats = decoder.stats();
  }
  return result;
}

std::string ProblemTally::summary() const {
  if (!first_) return {};
  std::string s = first_->describe();
  if (count_ > 1)
    s += "; " + std::to_string(count_ - 1) + " more malformed sequence" + (count_ > 2 ? "s" : "");
  return s;
}

}  // namespace kestra
