/*
 * Routes a renderer's calls to one of two flows, the body's or the open note's, and sends their
 * output on. Note text gathers apart from the body, so a note may interrupt a line without
 * disturbing its marks. finish() must come last: it joins whatever is still held.
 */
#include "from_wordstar/markdown_writer.h"

#include <cstddef>
#include <string_view>

namespace kestra {

MarkdownWriter::MarkdownWriter(MarkdownSink& sink, MarkdownSink* notes)
    : sink_(&sink), notes_sink_(notes) {
  // Room for what gathers before it is passed on, and for the last piece.
  out_.room(2 * PassOnSize);
}

// sink_ stays null here, which is how finish() and hand_over() know to flush the stream instead.
MarkdownWriter::MarkdownWriter(OutputStream& out, MarkdownSink* notes)
    : notes_sink_(notes), out_(out) {}

void MarkdownWriter::text(std::string_view utf8) { take_text(utf8); }
void MarkdownWriter::style(Toggle t, bool on) { take_style(t, on); }
void MarkdownWriter::line_end() { take_line_end(); }
void MarkdownWriter::line_break() { take_line_break(); }

void MarkdownWriter::pass_to_sink() {
  sink_->write(out_.view());
  out_.clear();
}

// Inside a note this adds two spaces of text, not an empty line.
void MarkdownWriter::blank_line() {
  line_end();
  line_end();
}

void MarkdownWriter::footnote_ref(unsigned n) { flow().reference(n); }

void MarkdownWriter::begin_footnote(unsigned n) {
  // A note left open is ended first, so begin 1, begin 2 yields two definitions.
  end_footnote();
  in_note_ = true;
  note_.begin_definition(n);
}

void MarkdownWriter::end_footnote() {
  if (!in_note_) return;
  // A note's toggles end with it; the body's stay as they were.
  note_.finish();
  in_note_ = false;
  if (notes_sink_ != nullptr) {
    notes_sink_->write(notes_.view());
    notes_.clear();
  }
}

void MarkdownWriter::footnote(unsigned n, std::string_view utf8) {
  begin_footnote(n);
  text(utf8);
  end_footnote();
}

void MarkdownWriter::finish() {
  if (finished_) return;
  finished_ = true;
  end_footnote();
  body_.finish();
  // Empty when notes_sink_ is set, since end_footnote() has already passed each note on.
  if (!notes_.empty()) {
    if (body_.written()) out_ += '\n';
    out_ += notes_.view();
    notes_.clear();
  }
  if (sink_ == nullptr) {
    out_.flush();
    return;
  }
  sink_->write(out_.view());
  out_.clear();
}

}  // namespace kestra
