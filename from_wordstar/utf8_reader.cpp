#include "from_wordstar/utf8_reader.h"

#include "from_wordstar/classic_text.h"
#include "from_wordstar/plain_text.h"

namespace kestra {

Utf8ReadResult read_as_utf8(ByteSource& source, DocumentKind kind, OutputStream& out,
                            const Utf8ReadOptions& options, const ReaderServices& services) {
  DecodeOptions decode;
  decode.reading = kind == DocumentKind::binary ? DocumentKind::cp437_text : kind;
  decode.code_page = options.code_page;
  TextOutput text(out, options.line_ends);
  Utf8ReadResult result;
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
