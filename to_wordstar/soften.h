#pragma once
// Plain text to WordStar: the lines of a paragraph are joined by soft line
// ends (0x8D 0x0A); hard ones stay around blank lines and lines that begin
// with a space, a tab or a period.
#include "platform/mark_sink.h"
#include "platform/streams.h"

namespace kestra {

// Forms of the input beyond the interactive program's; off by default.
struct SoftenOptions {
  // A lone LF ends a line too, as CR and CR LF do, so that text written on
  // Unix becomes paragraphs rather than 255-byte pieces.
  bool lf_ends_line = false;
  // The input's bytes from 80h are code page 437 characters (to-wordstar
  // --utf8 made them so). A bare byte with bit 7 means a word end to
  // WordStar, so each is written as its extended character 1Bh xx 1Ch, and
  // the pieces of a long line count the bytes written: a piece that would
  // end inside a triple ends before it.
  bool extended_characters = false;
  // With extended_characters: the input has them already written as
  // 1Bh xx 1Ch (to-wordstar --utf8 decoded them so, on a thread of its
  // own), its only bytes from 80h being their middles, and after the text
  // a byte that says how the bare bytes end (a 00h, or a 1Ah when they
  // fill their last record). The pieces are cut and the text ended
  // exactly as for the bare bytes.
  bool triples_written = false;
};

// Converts the whole input and writes the end of the document (the 0x1A);
// the caller closes the streams.
void soften_file(InputStream& in, OutputStream& out, MarkSink& marks);
void soften_file(InputStream& in, OutputStream& out, const SoftenOptions& options,
                 MarkSink& marks);

}  // namespace kestra
