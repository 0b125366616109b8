#include "from_wordstar/markdown_behind.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "from_wordstar/decode_behind.h"
#include "from_wordstar/event_blocks.h"

namespace kestra {
namespace {

// A text and the line end straight after it, as nearly every line ends,
// are one event: text_line_end or text_line_break.
enum class Call : char {
  text,
  text_line_end,
  text_line_break,
  style,
  line_end,
  line_break,
  footnote_ref,
  begin_footnote,
  end_footnote
};

// The renderer's calls to the writer, recorded: each its kind, then a
// text's length (4 bytes) and bytes, a toggle and whether on, or a note's
// number (4 bytes).
//
// The renderer stores its text in the room just after a text event's
// head, which is written once another call shows where the text ends: the
// shaping thread neither copies the text again nor makes a call for it.
class CallRecorder final : public MarkdownCalls {
 public:
  explicit CallRecorder(EventWriter& out) : out_(out) { open_room(); }

  // Stored as the renderer stores it: text that follows text is one with it.
  void text(std::string_view utf8) override {
    const std::size_t n = utf8.size();
    if (static_cast<std::size_t>(room_->limit - room_->at) < n) more_text_room(n);
    if (n != 0) std::memcpy(room_->at, utf8.data(), n);
    room_->at += n;
  }
  bool keep_text_room(TextRoom& room) override {
    room = *room_;
    room_ = &room;
    return true;
  }
  void more_text_room(std::size_t n) override {
    out_.placed(record_end(Call::text));
    open_room(n);
  }
  void style(markdown::Toggle t, bool on) override {
    event(record_end(Call::text), 3, [&](char* p) {
      p[0] = static_cast<char>(Call::style);
      p[1] = static_cast<char>(t);
      p[2] = on ? 1 : 0;
    });
  }
  void line_end() override { line(Call::text_line_end, Call::line_end); }
  void line_break() override { line(Call::text_line_break, Call::line_break); }
  void footnote_ref(unsigned n) override { numbered(Call::footnote_ref, n); }
  void begin_footnote(unsigned n) override { numbered(Call::begin_footnote, n); }
  void end_footnote() override {
    event(record_end(Call::text), 1, [](char* p) { p[0] = static_cast<char>(Call::end_footnote); });
  }

  // After the last call: the text stored since is taken.
  void finish() { out_.placed(record_end(Call::text)); }

 private:
  // Where the next event goes: after the text stored in the room, if
  // any, which becomes an event of `kind`; else where that text's head
  // would have been.
  char* record_end(Call kind) {
    char* const end = room_->at;
    if (end == text_from_) return end - 5;
    char* const head = text_from_ - 5;
    head[0] = static_cast<char>(kind);
    const auto n = static_cast<std::uint32_t>(end - text_from_);
    std::memcpy(head + 1, &n, 4);
    return end;
  }
  // An event of `size` bytes at `at`, the record's end, stored by
  // `store`; then the room for the text that may come next, after a text
  // event's head: nothing of it is the record's until a call ends the text.
  // One test of the room for both, in the block in hand where it fits.
  template <typename Store>
  void event(char* at, std::size_t size, Store store) {
    if (static_cast<std::size_t>(room_->limit - at) < size + 5) [[unlikely]] {
      out_.placed(at);
      at = out_.room(size + 5);
      room_->limit = out_.limit() - EventWriter::Slack;
    }
    store(at);
    at += size;
    out_.placed(at);
    text_from_ = room_->at = at + 5;
  }
  // Room for at least n bytes of text.
  void open_room(std::size_t n = 0) {
    char* p = out_.room(5 + n);
    text_from_ = room_->at = p + 5;
    room_->limit = out_.limit() - EventWriter::Slack;
  }
  void line(Call after_text, Call alone) {
    char* const at = room_->at;
    if (at != text_from_) {
      record_end(after_text);
      return event(at, 0, [](char*) {});
    }
    event(at - 5, 1, [alone](char* p) { p[0] = static_cast<char>(alone); });
  }
  void numbered(Call call, unsigned number) {
    event(record_end(Call::text), 5, [&](char* p) {
      p[0] = static_cast<char>(call);
      const auto n = static_cast<std::uint32_t>(number);
      std::memcpy(p + 1, &n, 4);
    });
  }

  EventWriter& out_;
  TextRoom own_room_;
  TextRoom* room_ = &own_room_;  // the renderer's, once it keeps it
  char* text_from_ = nullptr;  // where the text stored in room_ begins
};

std::uint32_t number_at(const char* p) {
  std::uint32_t n;
  std::memcpy(&n, p, 4);
  return n;
}

void play(std::span<const char> calls, MarkdownWriter& writer) {
  const char* p = calls.data();
  const char* const end = p + calls.size();
  while (p != end) {
    switch (static_cast<Call>(*p++)) {
      case Call::text: {
        const std::uint32_t n = number_at(p);
        writer.take_text({p + 4, n});
        p += 4 + n;
        break;
      }
      case Call::text_line_end: {
        const std::uint32_t n = number_at(p);
        writer.take_text({p + 4, n});
        p += 4 + n;
        writer.take_line_end();
        break;
      }
      case Call::text_line_break: {
        const std::uint32_t n = number_at(p);
        writer.take_text({p + 4, n});
        p += 4 + n;
        writer.take_line_break();
        break;
      }
      case Call::style:
        writer.take_style(static_cast<markdown::Toggle>(p[0]), p[1] != 0);
        p += 2;
        break;
      case Call::line_end:
        writer.take_line_end();
        break;
      case Call::line_break:
        writer.take_line_break();
        break;
      case Call::footnote_ref:
        writer.footnote_ref(number_at(p));
        p += 4;
        break;
      case Call::begin_footnote:
        writer.begin_footnote(number_at(p));
        p += 4;
        break;
      case Call::end_footnote:
        writer.end_footnote();
        break;
    }
  }
}

}  // namespace

DecodeStats render_markdown_behind(ByteSource& source, const DecodeOptions& decode,
                                   OutputStream& out, const ModernOptions& options,
                                   NoteStore& notes, const ProblemSink& problems) {
  MarkdownOutput output(out, notes);
  DecodeStats stats;
  const bool behind = run_behind(
      [&](EventWriter& calls) {
        CallRecorder recorder(calls);
        MarkdownRenderer renderer(recorder, options);
        stats = decode_behind(source, decode, renderer, problems);
        renderer.finish();
        recorder.finish();
      },
      [&](std::span<const char> calls) { play(calls, output.writer()); });
  if (behind) {
    output.finish();
    return stats;
  }
  MarkdownRenderer renderer(output.writer(), options);
  stats = decode_behind(source, decode, renderer, problems);
  renderer.finish();
  output.finish();
  return stats;
}

}  // namespace kestra
