#include "from_wordstar/decode_behind.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "from_wordstar/decoder_loop.h"
#include "from_wordstar/event_blocks.h"

namespace kestra {
namespace {

using decoded_events::Event;

// The decoder's calls, recorded as they come.
class Recorder final : public DecodedSink {
 public:
  explicit Recorder(EventWriter& out) : out_(out) {}
  // What was recorded goes to the writer.
  void settle() {
    if (at_ != nullptr) out_.placed(at_);
  }

  void text(std::string_view ascii) override { bytes(Event::text, ascii); }
  void marked_text(std::string_view ascii) override { bytes(Event::marked_text, ascii); }
  void wide(std::string_view utf8, std::size_t count) override {
    char* p = bytes(Event::wide, utf8);
    const auto n = static_cast<std::uint32_t>(count);
    std::memcpy(p, &n, 4);
    placed(p + 4);
  }
  void code(std::uint8_t byte) override {
    char* p = room(2);
    p[0] = static_cast<char>(Event::code);
    p[1] = static_cast<char>(byte);
    placed(p + 2);
  }
  void cr_lf(std::uint8_t cr, std::uint8_t lf) override {
    char* p = room(3);
    p[0] = static_cast<char>(Event::cr_lf);
    p[1] = static_cast<char>(cr);
    p[2] = static_cast<char>(lf);
    placed(p + 3);
  }
  void soft_space() override {
    char* p = room(1);
    p[0] = static_cast<char>(Event::soft_space);
    placed(p + 1);
  }
  void note_begin(NoteKind kind, unsigned number) override {
    char* p = room(6);
    p[0] = static_cast<char>(Event::note_begin);
    p[1] = static_cast<char>(kind);
    const auto n = static_cast<std::uint32_t>(number);
    std::memcpy(p + 2, &n, 4);
    placed(p + 6);
  }
  void note_end() override {
    char* p = room(1);
    p[0] = static_cast<char>(Event::note_end);
    placed(p + 1);
  }
  void sequence(std::uint8_t type) override {
    char* p = room(2);
    p[0] = static_cast<char>(Event::sequence);
    p[1] = static_cast<char>(type);
    placed(p + 2);
  }

  // A run of document text, cleared by the decoder straight into the
  // block: room for the longest and a line end, then what it took.
  char* run_room() {
    run_ = room(5 + decoding::RunChunk + 2);
    return run_ + 5;
  }
  void run_placed(std::size_t size, bool marked) {
    run_[0] = static_cast<char>(marked ? Event::marked_text : Event::text);
    const auto n = static_cast<std::uint32_t>(size);
    std::memcpy(run_ + 1, &n, 4);
    placed(run_ + 5 + size);
  }
  // The same with the line end that follows it, in one event.
  void run_placed(std::size_t size, bool marked, std::uint8_t cr, std::uint8_t lf) {
    run_[0] = static_cast<char>(marked ? Event::marked_text_cr_lf : Event::text_cr_lf);
    const auto n = static_cast<std::uint32_t>(size);
    std::memcpy(run_ + 1, &n, 4);
    char* const end = run_ + 5 + size;
    end[0] = static_cast<char>(cr);
    end[1] = static_cast<char>(lf);
    placed(end + 2);
  }

 private:
  // The event, the length of `s` and its bytes, with room for a count
  // after them; returns where what follows goes.
  char* bytes(Event event, std::string_view s) {
    char* p = room(5 + s.size());
    p[0] = static_cast<char>(event);
    const auto n = static_cast<std::uint32_t>(s.size());
    std::memcpy(p + 1, &n, 4);
    if (!s.empty()) std::memcpy(p + 5, s.data(), s.size());
    placed(p + 5 + s.size());
    return p + 5 + s.size();
  }

  // Where the next event goes, kept here between the writer's blocks:
  // the one thing written at every event, in a place of its own.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - at_) < n + EventWriter::Slack) [[unlikely]] {
      if (at_ != nullptr) out_.placed(at_);
      at_ = out_.room(n);
      limit_ = out_.limit();
    }
    return at_;
  }
  void placed(char* end) { at_ = end; }

  EventWriter& out_;
  char* at_ = nullptr;
  char* limit_ = nullptr;
  char* run_ = nullptr;
};

}  // namespace

std::optional<DecodeStats> decode_behind(ByteSource& source, const DecodeOptions& options,
                                         ProblemSink problems, const EventPlayer& play,
                                         const DecoderState& start) {
  DecodeStats stats;
  const bool behind = run_behind(
      [&](EventWriter& out) {
        Recorder recorder(out);
        Decoder decoder(options, recorder, std::move(problems));
        decoder.resume(start);
        try {
          decoder.run_as<Recorder>(source);
        } catch (const Stopped&) {
          throw;
        } catch (...) {
          // The events before a failure are played before it is raised.
          recorder.settle();
          throw;
        }
        recorder.settle();
        stats = decoder.stats();
      },
      play);
  if (!behind) return std::nullopt;
  return stats;
}

}  // namespace kestra
