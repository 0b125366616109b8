#include "from_wordstar/chunked_reading.h"

#include <limits>
#include <thread>
#include <type_traits>

#include "from_wordstar/chunked_run.h"
#include "from_wordstar/decode_behind.h"
#include "from_wordstar/markdown_render.h"
#include "from_wordstar/modern_text.h"
#include "from_wordstar/note_store.h"

namespace kestra {
namespace {

// What every piece's conversion is made with.
struct ModernSetup {
  DecodeOptions decode;
  LineEnds line_ends;
  ModernOptions modern;
  ScratchFactory scratch;
  std::size_t note_memory;
  std::size_t output_limit;
};

// The output stream's block of a piece's conversion: small, as there are
// many of them, and what it holds is handed over at each piece's end.
constexpr std::size_t PieceBlockSize = 32 * 1024;

// The renderer over its output: --modern's over the text output, the
// Markdown renderer with a writer of its own over the stream.
template <typename Renderer>
Renderer make_renderer(TextOutput& text, OutputStream& stream, const ModernOptions& modern,
                       NoteStore& notes) {
  if constexpr (std::is_same_v<Renderer, MarkdownRenderer>) return Renderer(stream, modern, notes);
  else return Renderer(text, modern, notes);
}

// --modern or --markdown: the decoder, the renderer and its output, in one
// thread.
template <typename Renderer>
class Pipeline {
 public:
  struct State {
    DecoderState decoder;
    // The TextOutput's flags are not here: --modern's renderer stores text
    // in the stream's window behind its back, keeps its own, and never
    // asks them; the Markdown renderer does not use it.
    typename Renderer::State renderer;
    bool held = false;   // bytes wait for those after them
    bool notes = false;  // notes wait for the end
    bool operator==(const State&) const = default;
  };

  Pipeline(const ModernSetup& setup, bool speculative)
      : sink_(new chunked::PieceSink),
        stream_(std::unique_ptr<HostFile>(sink_), PieceBlockSize, OutputForm::text),
        text_(stream_, setup.line_ends),
        notes_(scratch(setup.scratch), setup.note_memory),
        renderer_(make_renderer<Renderer>(text_, stream_, setup.modern, notes_)),
        decode_(setup.decode),
        decoder_(setup.decode, renderer_,
                 [this](const SequenceProblem& p) { problems_.push_back(p); }),
        speculative_(speculative),
        output_limit_(setup.output_limit) {}
  // What is not handed over yet is no one's: the conversion was left.
  ~Pipeline() { sink_->drop(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void capture(std::string* into) { sink_->capture(into, output_limit_); }
  void direct(OutputStream& out) {
    sink_->direct(out);
    speculative_ = false;
    direct_ = true;
  }
  void hold(std::string* into) {
    sink_->capture(into, std::numeric_limits<std::size_t>::max());
    speculative_ = false;
    direct_ = true;
  }
  bool spilled_notes() const { return notes_.spilled(); }
  // Everything written so far reaches the output.
  void hand_over() {
    if constexpr (std::is_same_v<Renderer, MarkdownRenderer>) renderer_.hand_over();
    stream_.hand_over();
  }
  // After a failure: what a conversion in one thread would have handed to
  // its output by then does, the Markdown writer's window not.
  void salvage() noexcept {
    try {
      stream_.hand_over();
    } catch (...) {
    }
  }

  void feed(std::span<const std::uint8_t> bytes, std::uint64_t offset, bool final) {
    if (!held_.empty()) {
      // The bytes held back go first, with those they waited for.
      std::vector<std::uint8_t> joined(std::move(held_));
      held_.clear();
      offset -= joined.size();
      joined.insert(joined.end(), bytes.begin(), bytes.end());
      take(joined, offset, final);
    } else {
      take(bytes, offset, final);
    }
    // Into memory, all of it. The real conversion keeps the Markdown
    // writer's window as the one in one thread does, so that a failure
    // leaves the output as there.
    if (!direct_) hand_over();
    else if constexpr (!std::is_same_v<Renderer, MarkdownRenderer>) stream_.hand_over();
  }
  void finish() {
    renderer_.finish();
    hand_over();
  }

  // The rest of the source read by this conversion with its decoding on
  // a thread of its own, as a file is read where it is not cut in pieces:
  // false when no thread could be had, before anything is read. Not while
  // bytes are held back.
  bool read_rest_behind(ByteSource& source, const ProblemSink& problems) {
    const std::optional<DecodeStats> rest = decode_behind(
        source, decode_, problems,
        [this](std::span<const char> events) { decoded_events::play(events, renderer_); },
        decoder_.state());
    if (!rest) return false;
    rest_ = *rest;
    if constexpr (!std::is_same_v<Renderer, MarkdownRenderer>) stream_.hand_over();
    return true;
  }
  bool holds_bytes() const { return !held_.empty(); }

  State state() const {
    return {decoder_.state(), renderer_.state(), !held_.empty(), !notes_.empty()};
  }
  bool ended() const { return decoder_.ended(); }
  bool took_notes() const {
    const DecodeStats& s = decoder_.stats();
    return s.footnotes + s.endnotes + s.annotations + s.comments != 0 || !notes_.empty();
  }
  DecodeStats stats() const {
    if (!rest_) return decoder_.stats();
    DecodeStats s = decoder_.stats();
    chunked::add_counts(s, *rest_);
    s.text_end = rest_->text_end;
    s.end_marker = rest_->end_marker;
    return s;
  }
  void clear_stats() {
    decoder_.clear_stats();
    problems_.clear();
  }
  void tell_problems(const ProblemSink& sink) {
    if (sink)
      for (const SequenceProblem& p : problems_) sink(p);
    problems_.clear();
  }

 private:
  void take(std::span<const std::uint8_t> bytes, std::uint64_t offset, bool final) {
    const std::size_t used = decoder_.template run_part_as<Renderer>(bytes, offset, final);
    if (!decoder_.ended() && used < bytes.size()) held_.assign(bytes.begin() + used, bytes.end());
  }
  // Notes that outgrow memory spill to a scratch file only in the real
  // conversion: a speculative one gives up instead.
  ScratchFactory scratch(const ScratchFactory& real) {
    if (!real) return {};
    return [this, real]() -> std::unique_ptr<HostFile> {
      if (speculative_) throw chunked::GaveUp{};
      return real();
    };
  }

  chunked::PieceSink* sink_;  // owned by stream_
  OutputStream stream_;
  TextOutput text_;
  NoteStore notes_;
  Renderer renderer_;
  DecodeOptions decode_;
  Decoder decoder_;
  std::optional<DecodeStats> rest_;  // of the rest, read behind
  std::vector<std::uint8_t> held_;
  std::vector<SequenceProblem> problems_;
  bool speculative_;
  bool direct_ = false;
  std::size_t output_limit_;
};

// Pieces of this size keep every core busy and the memory of those in
// flight small: at 256 KiB the peak was 11.5 MiB for the same speed as
// here, 8.5 MiB; at 64 KiB the breaks' cost began to show.
constexpr std::size_t DefaultChunkSize = 128 * 1024;
constexpr unsigned MostWorkers = 8;
// A piece whose output in memory grows past this many times the pieces'
// size (codes shown, say) is left to the real conversion: memory stays
// bounded.
constexpr std::size_t OutputLimit = 2;

}  // namespace

std::optional<ChunkPlan> chunk_plan(const ReaderServices& services) {
  ChunkPlan plan;
  plan.chunk_size = services.chunk_size != 0 ? services.chunk_size : DefaultChunkSize;
  if (services.chunk_workers != 0) {
    plan.workers = services.chunk_workers;
    return plan;
  }
  const unsigned cores = services.cores != 0 ? services.cores : std::thread::hardware_concurrency();
  if (cores < 3) return std::nullopt;
  plan.workers = std::min(cores - 1, MostWorkers);
  return plan;
}

namespace {

template <typename Renderer>
ChunkedReading read_chunked(ByteSource& source, const DecodeOptions& decode, OutputStream& out,
                            LineEnds line_ends, const ModernOptions& modern,
                            const ReaderServices& services, const ChunkPlan& plan) {
  const ModernSetup setup{decode, line_ends, modern, services.scratch, services.note_memory,
                          OutputLimit * plan.chunk_size + 64 * 1024};
  chunked::Run<Pipeline<Renderer>> run(
      source, out, plan, modern.text_file,
      [&setup](bool speculative) { return std::make_unique<Pipeline<Renderer>>(setup, speculative); },
      services.problems);
  ChunkedReading reading;
  if (!run.start()) return reading;
  reading.stats = run.run();
  if (!reading.stats) reading.replay = run.replay();
  return reading;
}

}  // namespace

ChunkedReading read_modern_chunked(ByteSource& source, const DecodeOptions& decode,
                                   OutputStream& out, LineEnds line_ends,
                                   const ModernOptions& modern, const ReaderServices& services,
                                   const ChunkPlan& plan) {
  return read_chunked<ModernTextRenderer>(source, decode, out, line_ends, modern, services, plan);
}

ChunkedReading read_markdown_chunked(ByteSource& source, const DecodeOptions& decode,
                                     OutputStream& out, const ModernOptions& modern,
                                     const ReaderServices& services, const ChunkPlan& plan) {
  return read_chunked<MarkdownRenderer>(source, decode, out, LineEnds::lf, modern, services, plan);
}

}  // namespace kestra
