#include "from_wordstar/neuter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "from_wordstar/dot_filter.h"
#include "from_wordstar/neuter_steps.h"
#include "platform/byte_scan.h"

namespace kestra {

namespace {

// What the dispatch does with one byte value; one table per set of options
// turns the rules below into a single look-up.
enum class Action : std::uint8_t {
  append,       // the byte (bit 7 cleared) joins the piece
  drop,         // right after append: lines() tells the two apart by one compare
  tab,
  show_code,
  form_feed,
  lone_lf,
  cr,
  soft_return,
};

struct Entry {
  Action action;
  std::uint8_t byte;  // appended, or the code shown
};

using DispatchTable = std::array<Entry, 256>;

// The dispatch rules, tried in this order for every byte value once: the
// first that holds decides. Text (0x20 to 0x7F) is appended; 0x8D is a
// soft return while soft returns are stripped; any other byte with bit 7
// loses it and goes on as the byte 128 lower; ^O is a space; tab, form
// feed and the other codes are shown while codes are identified, else the
// tab is expanded, the form feed kept and the rest dropped; 0x00 and 0x1E
// are dropped; 0x1F is a soft hyphen, "-" unless soft returns are stripped;
// LF and CR end the line.
Entry classify(unsigned code, const NeuterOptions& o) {
  if (code >= 32 && code <= 127) return {Action::append, std::uint8_t(code)};
  if (code == 0x8D && o.strip_soft_returns) return {Action::soft_return, 0};
  if (code >= 128) code -= 128;
  if (code >= 32) return {Action::append, std::uint8_t(code)};
  if (code == 15) return {Action::append, ' '};
  if (code == 9) return o.identify_codes ? Entry{Action::show_code, 9} : Entry{Action::tab, 0};
  if (code == 0) return {Action::drop, 0};
  if (code == 12)
    return o.identify_codes ? Entry{Action::show_code, 12} : Entry{Action::form_feed, 0x0C};
  if (code == 30) return {Action::drop, 0};
  if (code == 31) return o.strip_soft_returns ? Entry{Action::drop, 0} : Entry{Action::append, '-'};
  if (code == 10) return {Action::lone_lf, 0};
  if (code == 13) return {Action::cr, 0};
  if (o.identify_codes) return {Action::show_code, std::uint8_t(code)};
  return {Action::drop, 0};
}

DispatchTable make_table(const NeuterOptions& options) {
  DispatchTable table{};
  for (unsigned code = 0; code < 256; ++code) table[code] = classify(code, options);
  return table;
}

// The input seen through the stream's fast path: bytes are taken from the
// block in hand and consumed a block at a time. Asked and taken exactly as
// at_end and read_char would be, so nothing past the 0x1A is ever touched.
// The control bytes of the block in hand are marked, so that a run of text
// is measured without a look at its bytes.
class Reader {
 public:
  explicit Reader(InputStream& in) : in_(in), controls_(&mark_control_bytes) {}
  ~Reader() { sync(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool at_end() { return next_ == end_ && !refill(); }
  // Only after at_end() said false.
  std::uint8_t take() { return *next_++; }

  // How many bytes from next() on, in the block in hand, are text that the
  // dispatch appends as they are, bit 7 cleared.
  std::size_t text_run() {
    const std::size_t at = static_cast<std::size_t>(next_ - base_);
    return controls_.next(at) - at;
  }

  // Appends the run of text bytes that comes next, stopping where the long
  // line guard would have to look at the piece again.
  void append_text(std::string& piece) {
    while (piece.size() < LongLineLimit) {
      if (next_ == end_ && !refill()) return;
      const std::size_t n = std::min(text_run(), LongLineLimit - piece.size());
      if (n == 0) return;
      std::uint8_t text[LongLineLimit + 64];
      copy_clearing_bit_7(text, next_, n);
      piece.append(reinterpret_cast<const char*>(text), n);
      next_ += n;
      if (next_ != end_) return;  // at a control byte, or at the limit
    }
  }

  void sync() {
    if (next_ != begin_) in_.consume(static_cast<std::size_t>(next_ - begin_));
    begin_ = next_;
  }

  // The bytes in hand, for a caller that takes them itself: from next() to
  // end(), their control bytes marked from base() on.
  const std::uint8_t* base() const { return base_; }
  const std::uint8_t* next() const { return next_; }
  const std::uint8_t* end() const { return end_; }
  BlockMarks& controls() { return controls_; }
  void set_next(const std::uint8_t* next) { next_ = next; }
  // Fetches more when none are in hand; false at the end of the data.
  bool more() { return next_ != end_ || refill(); }

 private:
  bool refill() {
    sync();
    const std::span<const std::uint8_t> block = in_.available();
    base_ = begin_ = next_ = block.data();
    end_ = block.data() + block.size();
    controls_.reset(block.data(), block.size());
    return !block.empty();
  }

  InputStream& in_;
  BlockMarks controls_;
  const std::uint8_t* base_ = nullptr;   // where the marks begin
  const std::uint8_t* begin_ = nullptr;  // what is not yet consumed
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
};

enum class Next { read, new_piece, end };

// How far into the output's window the fast path begins a piece before it
// hands the whole pieces over: a piece is shorter than LongLineLimit when
// a run is copied, and a copy stores up to 63 bytes past the run.
constexpr std::size_t HandOverAt = OutputStream::WindowSize - 320;
static_assert(LongLineLimit + 64 + 8 <= 320);

class Pass {
 public:
  Pass(InputStream& in, OutputStream& out, const NeuterOptions& options,
       NeuterState& state, MarkSink& marks)
      : in_(in), out_(out), options_(options), state_(state), marks_(marks),
        table_(make_table(options)),
        lines_(lines_for(options.strip_dot_commands, out.form() == OutputForm::records,
                         dynamic_cast<const NullSink*>(&marks) == nullptr)),
        byte_(state.current_byte) {}

  // One file, a turn for every byte: a new piece begins or the piece goes
  // on; the next byte is taken, unless the one after a lone CR is still
  // held; the long-line guard looks at the piece; the dispatch decides what
  // the byte does and whether the piece goes on. At the end of the input
  // the last line and the end marker are written.
  void run() {
    std::string& piece = state_.pending_line;
    piece.reserve(2 * LongLineLimit);
    for (;;) {
      // A new piece.
      piece.clear();
      state_.dot_command_found = false;
      if (!state_.read_ahead) {
        (this->*lines_)();
        in_.append_text(piece);  // the text that begins the piece, then its next byte
        if (in_.at_end()) break;
        byte_ = in_.take();
      }
      Next next;
      do {
        if (piece.size() >= LongLineLimit) guard_long_line(state_, out_, marks_);
        state_.read_ahead = false;
        next = dispatch(table_[byte_]);
        if (next == Next::read) {
          in_.append_text(piece);
          if (in_.at_end()) {
            next = Next::end;
          } else {
            byte_ = in_.take();
          }
        }
      } while (next == Next::read);
      if (next == Next::end) break;
    }
    in_.sync();
    state_.current_byte = byte_;
    finish_output(state_, out_, marks_);
  }

 private:
  // At a new piece, with no byte held: the turns of the most common lines
  // in one go, each piece written in place in the output's window where
  // the dispatch would write it: text, dropped codes, hard spaces, soft
  // hyphens and tabs, pieces closed by a code shown or a form feed, and
  // lines ended by CR LF or by a stripped soft return and its LF. It stops
  // before any other byte, before a turn in which the long-line guard
  // would act, and before a CR or soft return whose follower is not in
  // hand, with the piece it gathered in pending_line: the dispatch then
  // goes on exactly as if it had taken every byte itself.
  //
  // One for each way of dot lines, line ends and marks, so that the loop
  // holds none of them.
  template <bool StripDots, bool Records, bool WantsMarks>
  void lines() {
    constexpr std::uint8_t end0 = Records ? 0x0D : 0x0A;
    constexpr std::uint8_t end1 = 0x0A;
    constexpr std::size_t EndSize = Records ? 2 : 1;
    if (!in_.more()) {
      state_.pending_line.clear();
      return;
    }
    std::uint8_t last = byte_;
    std::uint8_t* window = out_.window();
    std::uint8_t* w = window;
    std::uint8_t* piece = w;  // where the piece being gathered begins
    // The block in hand, by offsets from its start, and its control bytes
    // a word of 64 at a time: `bits` holds those of word k not yet taken.
    const std::uint8_t* base = in_.base();
    std::size_t pos = static_cast<std::size_t>(in_.next() - base);
    std::size_t size = static_cast<std::size_t>(in_.end() - base);
    // The scan runs a piece ahead of the bytes asked about, so that they
    // are still in the nearest cache when they are copied.
    BlockMarks* controls = &in_.controls();
    std::size_t k = pos / 64;
    std::size_t marked = controls->mark_through(k);
    const std::uint64_t* words = controls->words();
    std::uint64_t bits = words[k] & (~std::uint64_t{0} << (pos % 64));
    // A piece is whole: the next begins. The pieces are handed over a few
    // at a time; one that begins no further in than HandOverAt cannot
    // store past the window, whatever its turns store.
    const auto piece_done = [&] {
      // The output's lines a little further on.
      prefetch_lines_for_write(w);
      piece = w;
      if (static_cast<std::size_t>(w - window) > HandOverAt) {
        out_.commit(w);
        piece = w = window = out_.window();
      }
    };
    for (;;) {
      while (bits == 0) {  // the end is marked
        if (++k == marked) marked = controls->mark_through(k);
        bits = words[k];
      }
      const std::size_t at = k * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      const std::size_t run = at - pos;
      // Before a turn in which the guard would act, and before a run that
      // reaches it, the dispatch takes over.
      if (static_cast<std::size_t>(w - piece) + run >= LongLineLimit) break;
      copy_clearing_bit_7(w, base + pos, run);
      w += run;
      pos = at;
      if (pos == size) {
        in_.set_next(base + pos);
        if (!in_.more()) {
          base = in_.next();  // none left
          pos = 0;
          break;
        }
        base = in_.base();
        pos = static_cast<std::size_t>(in_.next() - base);
        size = static_cast<std::size_t>(in_.end() - base);
        controls = &in_.controls();
        k = pos / 64;
        marked = controls->mark_through(k);
        words = controls->words();
        bits = words[k] & (~std::uint64_t{0} << (pos % 64));
        continue;
      }
      const std::uint8_t* const next = base + pos;
      const Entry entry = table_[*next];
      // The line ends first: they end most runs of text.
      if (entry.action == Action::cr) {
        if (size - pos < 2 || next[1] != 0x0A) break;
        if (StripDots && w != piece && *piece == '.') break;
        w[0] = end0;
        w[1] = end1;
        w += EndSize;
        pos += 2;
        piece_done();
        if (WantsMarks) marks_.mark('H');
        last = 0x0A;
      } else if (entry.action == Action::soft_return) {
        if (size - pos < 2 || (next[1] != 0x0A && next[1] != 0x8A)) break;
        last = *next;
        pos += 2;
        piece_done();
        if (WantsMarks) marks_.mark('s');
      } else if (entry.action <= Action::drop) {
        // Appended or dropped, in one step: the byte stored goes with the
        // piece only when it is appended.
        *w = entry.byte;
        w += entry.action == Action::append ? 1 : 0;
        ++pos;
      } else if (entry.action == Action::tab) {
        std::memset(w, ' ', 8);
        w += 8 - static_cast<std::size_t>(w - piece) % 8;
        ++pos;
      } else if (entry.action == Action::show_code) {
        const std::uint8_t code[] = {'<', '<', '^', static_cast<std::uint8_t>(entry.byte + 64), '>', '>'};
        std::memcpy(w, code, sizeof code);
        w += sizeof code;
        ++pos;
        piece_done();
      } else if (entry.action == Action::form_feed) {
        *w++ = 0x0C;
        ++pos;
        piece_done();
      } else {
        break;
      }
      // The marks of the bytes taken are cleared.
      if (pos / 64 != k) {
        k = pos / 64;
        if (k >= marked) marked = controls->mark_through(k);
        bits = words[k];
      }
      bits &= ~std::uint64_t{0} << (pos % 64);
    }
    in_.set_next(base + pos);
    byte_ = last;
    // The piece goes to pending_line before the whole ones are handed
    // over: the window may then be another buffer.
    state_.pending_line.assign(reinterpret_cast<const char*>(piece), static_cast<std::size_t>(w - piece));
    out_.commit(piece);
  }

  Next dispatch(Entry entry) {
    std::string& piece = state_.pending_line;
    // What ends most runs of text, tested before the jump table.
    if (entry.action == Action::cr) return cr();
    if (entry.action == Action::soft_return) return soft_return();
    switch (entry.action) {
      case Action::append:
        piece.push_back(static_cast<char>(entry.byte));
        return Next::read;
      case Action::drop:
        return Next::read;
      case Action::tab:
        expand_tab(state_);
        return Next::read;
      case Action::show_code:
        show_code(state_, entry.byte, out_);
        return Next::new_piece;
      case Action::form_feed:
        piece.push_back('\x0C');
        flush_pending(state_, out_);
        return Next::new_piece;
      case Action::lone_lf:
        return lone_lf();
      case Action::cr:
        return cr();
      case Action::soft_return:
        return soft_return();
    }
    return Next::read;
  }

  Next soft_return() {
    if (in_.at_end()) return Next::end;  // the soft CR is dropped
    const std::uint8_t byte = in_.take();
    if (byte != 0x0A && byte != 0x8A) {
      // Not the soft line end WordStar writes: the byte is kept exactly as
      // it came, undispatched, so nothing of a damaged file is lost.
      marks_.print_line("?");
      state_.pending_line.push_back(static_cast<char>(byte));
    }
    end_line_soft(state_, out_, marks_);
    return Next::new_piece;
  }

  Next cr() {
    if (in_.at_end()) return Next::end;  // the CR is dropped
    byte_ = in_.take();
    if (byte_ == 0x0A) {
      const std::string& piece = state_.pending_line;
      if (options_.strip_dot_commands && !piece.empty() && piece[0] == '.') {
        if (filter_dot_line(state_, options_, out_))
          return Next::new_piece;  // dropped with its line end, no mark
      } else {
        flush_pending(state_, out_);  // what the filter does for every other line
      }
      out_.write_line({});
      marks_.mark('H');
      return Next::new_piece;
    }
    state_.read_ahead = true;  // a lone CR; 0x8A is no LF here
    if (options_.identify_codes) {
      state_.pending_line += "<<^M>>";
      marks_.mark('m');
      if (options_.strip_soft_returns) {
        end_line_soft(state_, out_, marks_);
        return Next::new_piece;
      }
    }
    end_line_hard(state_, out_, marks_);
    return Next::new_piece;
  }

  Next lone_lf() {
    if (options_.identify_codes) {
      state_.pending_line += "<<^J>>";
      marks_.mark('j');
      if (options_.strip_soft_returns) {
        end_line_soft(state_, out_, marks_);
        return Next::new_piece;
      }
    }
    end_line_hard(state_, out_, marks_);
    return Next::new_piece;
  }

  Reader in_;
  OutputStream& out_;
  const NeuterOptions& options_;
  NeuterState& state_;
  MarkSink& marks_;
  using Lines = void (Pass::*)();
  static Lines lines_for(bool strip_dots, bool records, bool wants_marks) {
    static constexpr Lines Table[2][2][2] = {
        {{&Pass::lines<false, false, false>, &Pass::lines<false, false, true>},
         {&Pass::lines<false, true, false>, &Pass::lines<false, true, true>}},
        {{&Pass::lines<true, false, false>, &Pass::lines<true, false, true>},
         {&Pass::lines<true, true, false>, &Pass::lines<true, true, true>}}};
    return Table[strip_dots][records][wants_marks];
  }

  const DispatchTable table_;
  // The fast path for these options and this output; marks that go
  // nowhere are not made on it.
  const Lines lines_;
  // current_byte, kept here while the pass runs.
  std::uint8_t byte_;
};

}  // namespace

void neuter_file(InputStream& in, OutputStream& out, const NeuterOptions& options,
                 NeuterState& state, MarkSink& marks) {
  Pass(in, out, options, state, marks).run();
}

}  // namespace kestra
