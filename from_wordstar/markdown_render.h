#pragma once
// from-wordstar --markdown: a document as CommonMark, its lines shaped as
// modern_lines.h says and written by the MarkdownWriter: bold and double
// strike as **strong**, italics as *emphasis*, underline as _underline_,
// strikeout as ~~strike~~, superscript and subscript as <sup> and <sub>;
// the other codes go, or show as <<^K>> with --identify-codes. Notes are
// footnotes, [^n] where they stand and "[^n]: text" after the text.
//
// A hard return inside a block of lines is a hard line break (a backslash
// at the line's end), so that headings, addresses and tables keep their
// lines; an empty line ends a paragraph, and so does a page break (.pa)
// dropped between two lines, which would otherwise glue the first line of
// a page to the last paragraph of the one before. Text files are written
// with their lines as Markdown takes them: lines next to each other are
// one paragraph, as in text written for Markdown.
//
// The output always has LF line ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "from_wordstar/markdown_writer.h"
#include "from_wordstar/decode_behind.h"
#include "from_wordstar/decoder.h"
#include "from_wordstar/modern_lines.h"
#include "platform/byte_scan.h"
#include "from_wordstar/note_store.h"
#include "platform/streams.h"

namespace kestra {

// The writing end: the Markdown writer over the output and the notes.
class MarkdownOutput {
 public:
  MarkdownOutput(OutputStream& out, NoteStore& notes)
      : out_(out), notes_(notes), note_sink_(notes), writer_(out, &note_sink_) {}
  MarkdownWriter& writer() { return writer_; }
  // After the text: what is open closed, then the footnotes.
  void finish();

 private:
  class NoteSink final : public MarkdownSink {
   public:
    explicit NoteSink(NoteStore& notes) : notes_(notes) {}
    void write(std::string_view bytes) override { notes_.append(bytes); }

   private:
    NoteStore& notes_;
  };

  OutputStream& out_;
  NoteStore& notes_;
  NoteSink note_sink_;
  MarkdownWriter writer_;
};

// What the renderer carries from one line to the next, beside the
// shaping's and the writer's own: every member that changes as it renders.
struct MarkdownRenderState {
  // How the last line of text ended, while the next is not yet known.
  enum class Held : std::uint8_t { nothing, line, page };
  Held held_ = Held::nothing;
  // The toggles on, a bit for each: the body's, and the note's, which
  // begin off in every note.
  std::uint8_t body_toggles_ = 0;
  std::uint8_t note_toggles_ = 0;
  bool operator==(const MarkdownRenderState&) const = default;
};

class MarkdownRenderer final : public ModernLines<MarkdownRenderer>, private MarkdownRenderState {
 public:
  struct State {
    kestra::ModernLinesState lines;  // named from outside: a private base of a base
    kestra::MarkdownRenderState render;
    std::string gathered;  // text gathered, not yet passed to the writer
    MarkdownWriter::State writer;  // of a writer of its own
    bool operator==(const State&) const = default;
  };
  // Two renderers in the same state (each with a writer of its own) write
  // what follows alike.
  State state() const;
  // What the writer of its own wrote so far goes to its stream.
  void hand_over() {
    if (output_) output_->writer().hand_over();
  }
  MarkdownRenderer(OutputStream& out, const ModernOptions& options, NoteStore& notes);
  // The same, its calls made to `writer`, whose output the caller finishes:
  // a writer in another thread.
  MarkdownRenderer(MarkdownCalls& writer, const ModernOptions& options);

  // At the end of the text: what is open closed, then the footnotes (of a
  // writer of its own).
  void finish();

 private:
  friend class ModernLines<MarkdownRenderer>;

  void put(Place, std::string_view utf8) {
    const std::size_t n = utf8.size();
    char* to = room(Place::body, n);
    const char* from = utf8.data();
    // Mostly spaces and marks, a few bytes: moves of fixed size, not a call.
    if (n >= 16) {
      std::memcpy(to, from, n);
    } else {
      copy_short(from, n, to);
    }
    room_.at = to + n;
  }
  char* room(Place, std::size_t n) {
    if (static_cast<std::size_t>(room_.limit - room_.at) < n) [[unlikely]] more_room(n);
    return room_.at;
  }
  void placed(Place, char* end) { room_.at = end; }
  // Text gathered goes to the writer before anything else does; text
  // stored in the writer's room it takes itself.
  void pass_text() {
    if (!in_place_ && room_.at != gathered_from_) pass_gathered();
  }
  void pass_gathered();
  [[gnu::noinline]] void more_room(std::size_t n);
  // Called for every line: the common case inline, where the caller's
  // loop has what it needs at hand.
  void line_closed(bool had_text) {
    pass_text();
    if (had_text) [[likely]] {
      held_ = Held::line;
      return;
    }
    empty_line_closed();
  }
  void line_opened() {
    pass_text();
    if (held_ == Held::line) [[likely]] {
      held_ = Held::nothing;
      if (hard_breaks_) writer_.line_break();
      else writer_.line_end();
      return;
    }
    line_opened_rest();
  }
  void line_opened_rest();
  void empty_line_closed();
  void page_broken();
  bool emphasis(Place where, std::uint8_t code);
  void note_opened(unsigned number);
  void note_closed();

  // Where the writer has no room, text gathers up to this size before it
  // goes to the writer: it writes long runs fastest, and its output does
  // not depend on how text is cut.
  static constexpr std::size_t GatherSize = 16 * 1024;

  std::unique_ptr<MarkdownOutput> output_;  // a writer of its own, if it has one
  MarkdownCalls& writer_;
  bool hard_breaks_;
  // Text is stored in the writer's room where it has one (a record of the
  // calls for another thread), else gathered here from gathered_from_.
  TextRoom room_;
  bool in_place_ = false;
  markdown::Buffer gathered_;
  char* gathered_from_ = nullptr;
};

// Made in the renderer's own file, where its code is in sight.
extern template void Decoder::run_as<MarkdownRenderer>(ByteSource& source);
extern template std::size_t Decoder::run_part_as<MarkdownRenderer>(
    std::span<const std::uint8_t> bytes, std::uint64_t offset, bool final);
extern template void decoded_events::play<MarkdownRenderer>(std::span<const char> events,
                                                     MarkdownRenderer& sink);

}  // namespace kestra
