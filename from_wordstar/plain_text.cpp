#include "from_wordstar/plain_text.h"

namespace kestra {

void PlainTextRenderer::code(std::uint8_t byte) {
  if (after_cr_ && byte == 0x0A) {
    after_cr_ = false;
    return out_.line_end();
  }
  settle();
  switch (byte) {
    case 0x0D:
      after_cr_ = true;
      return;
    case 0x0A:
      return out_.line_end();
    case 0x09:
      return out_.write("\t");
    case 0x0C:
      return out_.write("\x0C");
    default:
      return;  // a control byte has no place in today's text
  }
}

}  // namespace kestra
