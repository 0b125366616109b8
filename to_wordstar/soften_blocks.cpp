/*
 * Softens plain text through a writer that makes no marks.
 */
#include "to_wordstar/soften_blocks.h"

#include "to_wordstar/find_pieces.h"
#include "to_wordstar/quiet_softener.h"

namespace kestra {

void soften_blocks(InputStream& in, OutputStream& out, const SoftenOptions& options) {
  soften::QuietSoftener softener(out);
  // The closing 0x1A is left to this call: no finish() follows.
  soften::soften_with(in, options, softener);
}

}  // namespace kestra
