#pragma once
// from-wordstar --modern: a document as text to paste into an editor
// today, its lines shaped as modern_lines.h says. Codes go, or show as
// "<<^B>>" with --identify-codes. Notes become a marker "[n]" where they
// stand and a line "[n] text" each after the text and an empty line.
#include <cstdint>
#include <string_view>

#include "from_wordstar/modern_lines.h"
#include "from_wordstar/note_store.h"
#include "from_wordstar/text_output.h"

namespace kestra {

class ModernTextRenderer final : public ModernLines {
 public:
  ModernTextRenderer(TextOutput& out, const ModernOptions& options, NoteStore& notes)
      : ModernLines(options), out_(out), notes_(notes) {}

  // At the end of the text: the last line's end, then the notes.
  void finish();

 private:
  void put(Place where, std::string_view utf8) override;
  void line_opened() override;
  void line_closed(bool had_text) override;
  void note_opened(unsigned number) override;
  void note_closed() override;

  TextOutput& out_;
  NoteStore& notes_;
  // Line ends not yet written: only text after them writes them, so that
  // no empty line ends the text.
  std::uint64_t line_ends_ = 0;
  bool note_started_ = false;
};

}  // namespace kestra
