#include "to_wordstar/soften_blocks.h"

#include "to_wordstar/find_pieces.h"
#include "to_wordstar/quiet_softener.h"

namespace kestra {

void soften_blocks(InputStream& in, OutputStream& out, const SoftenOptions& options) {
  soften::QuietSoftener softener(out);
  // Inlined into each reader of pieces, whose loop it is the body of.
  auto put = [&](const std::uint8_t* bytes, std::size_t size, bool full,
                 const soften::HighBytes& high) __attribute__((always_inline)) {
    softener.convert(bytes, size, full, high);
  };
  soften::find_pieces(in, options, put);
  softener.finish();
}

}  // namespace kestra
