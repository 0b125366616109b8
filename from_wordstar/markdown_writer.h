#pragma once
// A decoded WordStar document as CommonMark: text, the emphasis toggles,
// hard line ends and notes go in, in document order; Markdown comes out to
// a sink. It knows nothing of files or of WordStar's bytes.
//
//   bold ^B, double strike ^D  **strong**   (the two together: one mark)
//   italics ^Y                 *emphasis*
//   underline ^S               _underline_  (<u>…</u> inside a word)
//   strikeout ^X               ~~strike~~
//   superscript ^T             <sup>…</sup>
//   subscript ^V               <sub>…</sub>
//
// Where a delimiter would not open or close by CommonMark's flanking rules
// (`word**(note)**`), the mark is written as its HTML tag; where a closing
// delimiter is right for the mark but the letter after it would stop it
// closing (`**end.**s`), that letter is written as a character reference
// (`&#115;`). Two marks never open in one run of stars: bold italics are
// `**<em>…</em>**`, as `***` could be paired wrongly once partly closed.
//
// Literal text reads back as written: a backslash before every `\`, `*`,
// `_`, `~`, `` ` ``, `[`, `]` and `<`; at a line's start before `#`, `>`,
// `-`, `+`, `|`, `=`, `:` (a table's delimiter row) and the `.` or `)`
// after digits; before `&` only where it begins an entity or numeric
// reference (`\&amp;`, but AT&T); before a `(` or, at a line's start, a
// `:` right after a note reference. `!` needs none: its `[` has one.
//
// Each call's text is whole UTF-8 characters; a byte that is not UTF-8 is
// passed on as it is.
#include <cstddef>
#include <string>
#include <string_view>

#include "from_wordstar/markdown_buffer.h"
#include "from_wordstar/markdown_flow.h"
#include "from_wordstar/markdown_marks.h"
#include "platform/streams.h"

namespace kestra {

class MarkdownSink {
 public:
  virtual ~MarkdownSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

class StringMarkdownSink final : public MarkdownSink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Text stored in place: at `at`, as far as `limit`, `at` then moved past it.
struct TextRoom {
  char* at = nullptr;
  char* limit = nullptr;
};

// What a renderer tells the writer: the MarkdownWriter itself takes these
// calls, or a record of them does, for a writer in another thread.
class MarkdownCalls {
 public:
  virtual ~MarkdownCalls() = default;
  virtual void text(std::string_view utf8) = 0;
  // A record of the calls takes text stored straight in its place rather
  // than passed: it keeps the caller's `room` (which lives as long as the
  // calls are made) where text may be stored next, and takes what is
  // stored there as text() at its next call, or at the end when its owner
  // closes the record. False here: text() is called.
  virtual bool keep_text_room(TextRoom&) { return false; }
  // Makes room for at least n bytes more.
  virtual void more_text_room(std::size_t) {}
  virtual void style(markdown::Toggle t, bool on) = 0;
  virtual void line_end() = 0;
  virtual void line_break() = 0;
  virtual void footnote_ref(unsigned n) = 0;
  virtual void begin_footnote(unsigned n) = 0;
  virtual void end_footnote() = 0;
};

class MarkdownWriter final : public MarkdownCalls {
 public:
  using Toggle = markdown::Toggle;

  // `notes`, when given, takes each note's line as soon as the note ends,
  // rather than after the body at finish(), so that a caller may keep
  // many notes out of memory; it then writes them after the body itself
  // (an empty line between, when body_written()).
  explicit MarkdownWriter(MarkdownSink& sink, MarkdownSink* notes = nullptr);
  // The same, the body written straight into `out`'s blocks; nothing else
  // writes to it until finish().
  explicit MarkdownWriter(OutputStream& out, MarkdownSink* notes = nullptr);

  // Literal text of the current line, UTF-8, without line ends (a tab may
  // be there). Spaces at a line's start are dropped, spaces at its end
  // never written.
  void text(std::string_view utf8) override;
  // The document turns a toggle on or off; marks follow at the next text.
  void style(Toggle t, bool on) override;
  // The document's own (hard) line end: marks still open are closed there
  // and opened again on the next line while the document keeps them on.
  void line_end() override;
  // A paragraph break: the line ends and an empty line follows.
  void blank_line();
  // A line end that stays one inside a paragraph: the line ends with a
  // backslash, CommonMark's hard line break, where text was written on it;
  // else as line_end(). A break is only one where another line of the
  // same paragraph follows: at a paragraph's end the backslash would be text.
  void line_break() override;

  // `[^n]` where note n stands.
  void footnote_ref(unsigned n) override;
  // The text, toggles and line ends (taken as spaces) between these two
  // calls are note n's, written as `[^n]: text` on one line after the
  // document; the note may come wherever the reader finds it.
  void begin_footnote(unsigned n) override;
  void end_footnote() override;
  void footnote(unsigned n, std::string_view utf8);

  // What the writer carries from one call to the next; where it writes
  // is not part of it.
  struct State {
    markdown::FlowState body;
    markdown::FlowState note;
    bool in_note = false;
    bool notes_held = false;  // a note's line waits for finish()
    bool finished = false;
    bool operator==(const State&) const = default;
  };
  State state() const { return {body_.state(), note_.state(), in_note_, !notes_.empty(), finished_}; }
  // The body's bytes in the stream's window, written so far, handed over
  // to it; those that follow take the window again.
  void hand_over() {
    if (sink_ == nullptr) out_.flush();
  }

  // Closes what is still open and passes the rest to the sink: the output
  // ends with its last line and an LF. Nothing more may follow.
  void finish();
  // Anything of the body written, or to be written by finish().
  bool body_written() const { return body_.written(); }

  // text(), style(), line_end() and line_break(), inline: for the replay
  // of another thread's calls, made for every piece of text and every
  // line. (Inline in the virtual calls, they would be inlined, each behind
  // a test of the type, into every caller of MarkdownCalls.)
  void take_text(std::string_view utf8) {
    flow().text(utf8);
    pass_on();
  }
  void take_style(Toggle t, bool on) { flow().toggle(t, on); }
  void take_line_end() {
    if (in_note_) [[unlikely]] return note_.text(" ");
    body_.end_line();
    pass_on();
  }
  void take_line_break() {
    if (in_note_) [[unlikely]] return take_line_end();
    body_.end_line(true);
    pass_on();
  }

 private:
  markdown::Flow& flow() { return in_note_ ? note_ : body_; }
  void pass_on() {
    // A buffer over a stream never holds this much: only one with a sink does.
    if (out_.size() >= PassOnSize) [[unlikely]] pass_to_sink();
  }
  void pass_to_sink();
  // Output gathers to this size before it goes to the sink.
  static constexpr std::size_t PassOnSize = 64 * 1024;

  MarkdownSink* sink_ = nullptr;  // none where the body goes to a stream
  MarkdownSink* notes_sink_;
  markdown::Buffer out_;
  markdown::Buffer notes_;
  markdown::Flow body_{out_};
  markdown::Flow note_{notes_};
  bool in_note_ = false;
  bool finished_ = false;
};

}  // namespace kestra
