#pragma once
// The running of a conversion in pieces on many cores (chunked_reading.h),
// for any conversion that is a Pipeline:
//
//   Pipeline(bool speculative)      a fresh conversion; speculative: it
//                                   converts a piece on a worker's thread,
//                                   its output kept in memory, and gives up
//                                   (raises) where that cannot be exact;
//   void feed(bytes, offset, final) converts the bytes that follow;
//   void capture(std::string*)      output kept there from now on (past
//                                   a bound it gives up);
//   void direct(OutputStream&)      output written there from now on, and
//                                   what the conversion does is real;
//   void hold(std::string*)         real, its output kept there for now;
//   bool spilled_notes() const      its notes went to a scratch file;
//   void hand_over()                all it wrote reaches the output;
//   void salvage()                  after a failure: what would have
//                                   reached it in one thread does;
//   State state() const             all it carries to what follows;
//   void finish()                   the end of the text;
//   bool ended() const              the text ended at a 1Ah;
//   bool took_notes() const         it met a note or a comment;
//   bool holds_bytes() const        bytes wait for those after them;
//   bool read_rest_behind(ByteSource&, const ProblemSink&)  reads the rest
//                                   of the source, its decoding on a thread
//                                   of its own: false when none was had;
//   void tell_problems(const ProblemSink&)  the problems met since last told;
//   DecodeStats stats(), void clear_stats()  its counts; from nothing
//                                   again, problems too.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/chunked_parts.h"
#include "from_wordstar/chunked_reading.h"
#include "from_wordstar/decoder.h"
#include "platform/streams.h"

namespace kestra::chunked {

template <typename Pipeline>
class Run {
 public:
  Run(ByteSource& source, OutputStream& out, const ChunkPlan& plan, bool text,
      std::function<std::unique_ptr<Pipeline>(bool speculative)> make, ProblemSink problems)
      : source_(source),
        out_(out),
        plan_(plan),
        text_(text),
        make_(std::move(make)),
        problems_(std::move(problems)) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() { stop(); }

  // Starts the workers: false when not one could be had.
  bool start() {
    for (unsigned k = 0; k < plan_.workers; ++k) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (...) {
        break;
      }
    }
    return !workers_.empty();
  }

  // The stats; nothing where the first pieces after the first could none
  // be kept: nothing is written then, and replay() gives what was read.
  std::optional<DecodeStats> run() {
    DecodeStats total;
    std::unique_ptr<Piece> first = read_piece();
    fill();
    real_ = make_(false);
    // Until a piece after the first is kept, what the real conversion
    // writes and tells waits: where none of the first few can be, the
    // file is read from its start as one not cut in pieces, at no loss.
    undecided_ = first->offset == 0;
    if (undecided_) real_->hold(&held_output_);
    else real_->direct(out_);
    bool more = convert_real(*first);
    keep(std::move(first));
    while (more) {
      if (in_flight_.empty()) {
        if (reading_done_) break;
        // Speculation stopped: the real conversion reads the rest, its
        // decoding in a thread of its own where one can be had.
        if (!real_->holds_bytes() && read_rest_behind()) break;
        std::unique_ptr<Piece> piece = read_piece();
        more = convert_real(*piece);
        keep(std::move(piece));
        continue;
      }
      std::unique_ptr<Piece> piece = std::move(in_flight_.front());
      in_flight_.pop_front();
      wait_for(*piece);
      if (piece->usable && real_->state() == *piece->start) {
        add_counts(total, real_->stats());
        real_->hand_over();
        if (undecided_) decide();
        real_ = std::move(piece->pipeline);
        real_->direct(out_);
        out_.write_text(piece->output);
        real_->tell_problems(problems_);
        failures_ = 0;
        more = after(*piece);
      } else {
        piece->pipeline.reset();
        if (++failures_ >= FailureLimit) {
          if (undecided_ && !piece->failure && can_replay()) {
            in_flight_.push_front(std::move(piece));
            stop();
            return std::nullopt;
          }
          if (undecided_) decide();
          speculating_ = false;
        }
        more = convert_real(*piece);
      }
      keep(std::move(piece));
      fill();
    }
    stop();
    if (undecided_) decide();
    try {
      real_->finish();
    } catch (...) {
      salvage_real();
      throw;
    }
    real_->tell_problems(problems_);
    add_counts(total, real_->stats());
    total.text_end = real_->stats().text_end;
    total.end_marker = real_->stats().end_marker;
    return total;
  }

  // After run() gave nothing: the source from where it stood before the
  // run, the pieces read from it first.
  std::unique_ptr<ByteSource> replay() {
    std::vector<std::vector<std::uint8_t>> pieces;
    for (std::unique_ptr<Piece>& p : kept_) pieces.push_back(std::move(p->input));
    for (std::unique_ptr<Piece>& p : in_flight_) pieces.push_back(std::move(p->input));
    kept_.clear();
    in_flight_.clear();
    spare_.clear();
    real_.reset();
    return std::make_unique<ByteSource>(std::make_unique<ReplayFile>(std::move(pieces), source_));
  }

 private:
  // Pieces in a row whose speculation failed, after which the rest is
  // converted by the real conversion as a file not cut in pieces is: a
  // document whose every break fails costs little more than before.
  static constexpr unsigned FailureLimit = 4;
  static constexpr std::size_t MinimalHardLimit = 64 * 1024;

  struct Piece {
    std::vector<std::uint8_t> input;
    std::uint64_t offset = 0;
    bool last = false;            // nothing follows it
    std::exception_ptr failure;   // a read failure right after its bytes
    bool lf = false;              // it begins after LF LF
    // Of its speculative conversion:
    std::string output;  // before the pipeline, which writes to it
    std::unique_ptr<Pipeline> pipeline;
    std::optional<typename Pipeline::State> start;
    bool usable = false;
    bool done = false;
  };

  // The next piece of the source: about chunk_size bytes up to a break.
  std::unique_ptr<Piece> read_piece() {
    std::unique_ptr<Piece> piece = take_spare();
    piece->offset = source_.position();
    piece->lf = next_lf_;
    std::vector<std::uint8_t>& in = piece->input;
    // A piece with no break in reach ends anyway, and the next is
    // converted by the real conversion.
    const std::size_t hard_limit = std::max(plan_.chunk_size + plan_.chunk_size / 2, MinimalHardLimit);
    for (;;) {
      std::span<const std::uint8_t> view;
      try {
        view = source_.available();
      } catch (...) {
        piece->failure = std::current_exception();
        piece->last = true;
        reading_done_ = true;
        return piece;
      }
      if (view.empty()) {
        piece->last = true;
        reading_done_ = true;
        return piece;
      }
      const std::size_t had = in.size();
      const std::size_t take = std::min(view.size(), hard_limit - had);
      in.insert(in.end(), view.begin(), view.begin() + static_cast<std::ptrdiff_t>(take));
      if (in.size() >= plan_.chunk_size) {
        const std::size_t from = std::max(plan_.chunk_size, had);
        bool lf = false;
        std::size_t cut = find_break(in.data(), from, in.size(), text_, lf);
        if (cut < in.size() || in.size() >= hard_limit) {
          next_lf_ = lf;
          source_.consume(take - (in.size() - cut));
          in.resize(cut);
          return piece;
        }
      }
      source_.consume(take);
    }
  }

  // A piece's buffers serve the next: taken once, by this thread, at
  // their full size, so that memory stays as it was from the first pieces on.
  std::unique_ptr<Piece> take_spare() {
    if (spare_.empty()) {
      auto piece = std::make_unique<Piece>();
      piece->input.reserve(plan_.chunk_size + plan_.chunk_size / 2);
      piece->output.reserve(plan_.chunk_size + plan_.chunk_size / 2);
      return piece;
    }
    std::unique_ptr<Piece> piece = std::move(spare_.back());
    spare_.pop_back();
    return piece;
  }
  void recycle(std::unique_ptr<Piece> piece) {
    piece->input.clear();
    piece->output.clear();
    piece->pipeline.reset();
    piece->start.reset();
    piece->failure = nullptr;
    piece->last = piece->usable = piece->done = false;
    spare_.push_back(std::move(piece));
  }

  // Pieces handed to the workers, as many as may wait.
  void fill() {
    while (speculating_ && !reading_done_ && in_flight_.size() < plan_.workers + 1) {
      std::unique_ptr<Piece> piece = read_piece();
      Piece* p = piece.get();
      in_flight_.push_back(std::move(piece));
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(p);
      }
      work_ready_.notify_one();
    }
  }

  void wait_for(Piece& piece) {
    std::unique_lock lock(mutex_);
    piece_done_.wait(lock, [&] { return piece.done; });
  }

  // The real conversion converts the piece itself; false when nothing
  // more is to be read.
  bool convert_real(Piece& piece) {
    try {
      real_->feed(piece.input, piece.offset, piece.last && !piece.failure);
    } catch (...) {
      salvage_real();
      throw;
    }
    if (!undecided_) real_->tell_problems(problems_);
    return after(piece);
  }
  bool read_rest_behind() {
    try {
      if (!real_->read_rest_behind(source_, problems_)) return false;
    } catch (...) {
      salvage_real();
      throw;
    }
    reading_done_ = true;
    return true;
  }
  bool after(Piece& piece) {
    if (real_->ended()) return false;
    if (piece.failure) {
      salvage_real();
      std::rethrow_exception(piece.failure);
    }
    return !piece.last;
  }
  // After a failure: the output and the problems as the reading in one
  // thread leaves them.
  void salvage_real() noexcept {
    real_->salvage();
    try {
      if (undecided_) out_.write_text(held_output_);
      real_->tell_problems(problems_);
    } catch (...) {
    }
  }
  // A piece after the first is kept, or the text ended: what waited goes.
  void decide() {
    undecided_ = false;
    out_.write_text(held_output_);
    std::string().swap(held_output_);
    real_->direct(out_);
    real_->tell_problems(problems_);
    for (std::unique_ptr<Piece>& p : kept_) recycle(std::move(p));
    kept_.clear();
  }
  // The file can be read again from its start as the reading in one
  // thread reads it: no failure was met, no notes spilled to a file.
  bool can_replay() const {
    if (real_->spilled_notes()) return false;
    for (const std::unique_ptr<Piece>& p : kept_)
      if (p->failure) return false;
    for (const std::unique_ptr<Piece>& p : in_flight_)
      if (p->failure) return false;
    return true;
  }
  void keep(std::unique_ptr<Piece> piece) {
    if (undecided_) kept_.push_back(std::move(piece));
    else recycle(std::move(piece));
  }

  void work() {
    for (;;) {
      Piece* piece;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        piece = queue_.front();
        queue_.pop_front();
      }
      speculate(*piece);
      {
        std::lock_guard lock(mutex_);
        piece->done = true;
      }
      piece_done_.notify_all();
    }
  }

  void speculate(Piece& piece) {
    try {
      std::unique_ptr<Pipeline> p = make_(true);
      std::string discarded;
      p->capture(&discarded);
      const std::string_view before = preamble(piece.lf);
      p->feed({reinterpret_cast<const std::uint8_t*>(before.data()), before.size()}, 0, false);
      piece.start = p->state();
      p->clear_stats();
      piece.output.clear();
      p->capture(&piece.output);
      p->feed(piece.input, piece.offset, piece.last && !piece.failure);
      if (p->took_notes()) return;
      piece.pipeline = std::move(p);
      piece.usable = true;
    } catch (...) {
      piece.pipeline.reset();
      piece.usable = false;
    }
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  ByteSource& source_;
  OutputStream& out_;
  ChunkPlan plan_;
  bool text_;
  std::function<std::unique_ptr<Pipeline>(bool speculative)> make_;
  ProblemSink problems_;

  std::unique_ptr<Pipeline> real_;
  std::deque<std::unique_ptr<Piece>> in_flight_;
  std::vector<std::unique_ptr<Piece>> spare_;
  // While undecided: the pieces converted, and the output written.
  bool undecided_ = false;
  std::vector<std::unique_ptr<Piece>> kept_;
  std::string held_output_;
  bool reading_done_ = false;
  bool next_lf_ = false;
  bool speculating_ = true;
  unsigned failures_ = 0;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable piece_done_;
  std::deque<Piece*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kestra::chunked
