#pragma once
// from-wordstar --modern: a document as text to paste into an editor
// today, its lines shaped as modern_lines.h says. Codes go, or show as
// "<<^B>>" with --identify-codes. Notes become a marker "[n]" where they
// stand and a line "[n] text" each after the text and an empty line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "from_wordstar/decode_behind.h"
#include "from_wordstar/decoder.h"
#include "from_wordstar/modern_lines.h"
#include "from_wordstar/note_store.h"
#include "from_wordstar/text_output.h"

namespace kestra {

// What the renderer carries from one line to the next, beside the
// shaping's own: every member that changes as the text is written.
struct ModernTextState {
  // Line ends not yet written: only text after them writes them, so that
  // no empty line ends the text.
  std::uint64_t line_ends_ = 0;
  // What out_ would say of the text written, which goes by it when stored
  // in place: a line begun and not ended, anything at all.
  bool line_open_ = false;
  bool wrote_ = false;
  bool note_started_ = false;
  bool operator==(const ModernTextState&) const = default;
};

class ModernTextRenderer final : public ModernLines<ModernTextRenderer>, private ModernTextState {
 public:
  struct State {
    kestra::ModernLinesState lines;  // named from outside: a private base of a base
    ModernTextState text;
    bool operator==(const State&) const = default;
  };

  ModernTextRenderer(TextOutput& out, const ModernOptions& options, NoteStore& notes)
      : ModernLines(options),
        out_(out),
        notes_(notes),
        line_end_(out.line_end_text().size() == 2 ? "\r\n" : "\n\n"),
        line_end_size_(out.line_end_text().size()) {}

  // At the end of the text: the last line's end, then the notes.
  void finish();
  // Two renderers in the same state (over outputs in the same state)
  // write what follows alike.
  State state() const { return {lines_state(), *this}; }

 private:
  friend class ModernLines<ModernTextRenderer>;

  void put(Place where, std::string_view utf8) {
    if (where == Place::note) return put_note(utf8);
    if (utf8.empty()) return;
    out_.write(utf8);
    line_open_ = true;
    wrote_ = true;
  }
  // The body's text goes into the output's own block.
  char* room(Place where, std::size_t n) {
    if (where == Place::note || n > OutputStream::WindowSize) return nullptr;
    return reinterpret_cast<char*>(out_.stream().window());
  }
  // Never empty: what is stored in place is a run's words.
  void placed(Place, char* end) {
    out_.stream().commit(reinterpret_cast<std::uint8_t*>(end));
    line_open_ = true;
    wrote_ = true;
  }
  void put_note(std::string_view utf8);
  // The line ends before a line's text, mostly one or two: stored in the
  // output's window two bytes each, the next one over the spare byte of an
  // LF, rather than written by a call each.
  void line_opened() {
    if (line_ends_ == 0) return;
    if (line_ends_ > StoredLineEnds) return write_line_ends();
    std::uint8_t* to = out_.stream().window();
    for (std::uint64_t k = line_ends_; k != 0; --k) {
      std::memcpy(to, line_end_, 2);
      to += line_end_size_;
    }
    out_.stream().commit(to);
    line_ends_ = 0;
    line_open_ = false;
    wrote_ = true;
  }
  // As many as the window holds, with the two bytes of the last.
  static constexpr std::uint64_t StoredLineEnds = OutputStream::WindowSize / 2 - 1;
  void write_line_ends();
  void line_closed(bool) { ++line_ends_; }
  void page_broken() {}
  bool emphasis(Place, std::uint8_t) { return false; }
  void note_opened(unsigned number);
  void note_closed();

  TextOutput& out_;
  NoteStore& notes_;
  // The output's line end, twice where it is an LF alone.
  const char* line_end_;
  std::size_t line_end_size_;
};

// Made in the renderer's own file, where its code is in sight.
extern template void Decoder::run_as<ModernTextRenderer>(ByteSource& source);
extern template std::size_t Decoder::run_part_as<ModernTextRenderer>(
    std::span<const std::uint8_t> bytes, std::uint64_t offset, bool final);
extern template void decoded_events::play<ModernTextRenderer>(std::span<const char> events,
                                                     ModernTextRenderer& sink);

}  // namespace kestra
