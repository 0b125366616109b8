#include "to_wordstar/soften.h"

#include "to_wordstar/find_pieces.h"
#include "to_wordstar/marked_softener.h"
#include "to_wordstar/piece_reader.h"
#include "to_wordstar/soften_blocks.h"

namespace kestra {

void soften_file(InputStream& in, OutputStream& out, MarkSink& marks) {
  soften_file(in, out, SoftenOptions{}, marks);
}

void soften_file(InputStream& in, OutputStream& out, const SoftenOptions& options,
                 MarkSink& marks) {
  // Marks that go nowhere need not be made: the command line's
  // conversions take the way without them.
  if (dynamic_cast<NullSink*>(&marks) != nullptr) {
    soften_blocks(in, out, options);
    return;
  }
  // The interactive program's conversion: the softener goes to the loop by
  // value and comes back for its finish, so that its state stays in
  // registers (measured: about a twentieth less of the main thread's time).
  if (!options.extended_characters) {
    soften::MarkedSoftener softener =
        soften::read_pieces(in, options.lf_ends_line, soften::MarkedSoftener(out, marks));
    softener.finish();
    return;
  }
  soften::MarkedSoftener softener(out, marks);
  soften::soften_with(in, options, softener);
}

}  // namespace kestra
