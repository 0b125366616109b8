#pragma once
// The conversion of plain text to WordStar for a caller that wants no
// progress marks (the command line's): the same bytes as soften_file
// writes, found a block at a time.
#include "platform/streams.h"
#include "to_wordstar/soften.h"

namespace kestra {

// Converts the whole input and writes the end of the document, as
// soften_file does.
void soften_blocks(InputStream& in, OutputStream& out, const SoftenOptions& options);

}  // namespace kestra
