/*
 * Supplies the steps that join separately converted pieces into one result. find_break picks a cut
 * matching what preamble feeds a fresh conversion, PieceSink sends that conversion's output to a
 * string or the real stream, and add_counts sums its statistics. ReplayFile serves the stored
 * pieces, then the live source.
 */
#include "from_wordstar/chunked_parts.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

namespace kestra {
namespace chunked {

void add_counts(DecodeStats& total, const DecodeStats& part) {
  total.soft_returns += part.soft_returns;
  total.hard_returns += part.hard_returns;
  total.word_ends += part.word_ends;
  total.soft_spaces += part.soft_spaces;
  total.extended += part.extended;
  total.invalid_utf8 += part.invalid_utf8;
  for (std::size_t k = 0; k < total.codes.size(); ++k) total.codes[k] += part.codes[k];
  for (std::size_t k = 0; k < total.dot_commands.size(); ++k)
    total.dot_commands[k] += part.dot_commands[k];
  for (std::size_t k = 0; k < total.sequences.size(); ++k) total.sequences[k] += part.sequences[k];
  total.footnotes += part.footnotes;
  total.endnotes += part.endnotes;
  total.annotations += part.annotations;
  total.comments += part.comments;
  total.paragraph_numbers += part.paragraph_numbers;
  for (std::size_t k = 0; k < total.font_pages.size(); ++k)
    total.font_pages[k] += part.font_pages[k];
  total.malformed += part.malformed;
}

namespace {

bool is_letter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
// The last byte of a line of text: printable, not a space.
bool is_solid(std::uint8_t b) { return b > 0x20 && b < 0x7F; }

}  // namespace

std::size_t find_break(const std::uint8_t* bytes, std::size_t from, std::size_t n, bool text,
                       bool& lf) {
  // Starting at 3 keeps bytes[j - 3] in range; the CR LF test looks five back and so checks j
  // itself.
  for (std::size_t j = std::max<std::size_t>(from, 3); j < n; ++j) {
    // Mostly the byte before a letter is no LF: a look at one byte each.
    if (bytes[j - 1] != '\n' || !is_letter(bytes[j])) continue;
    // For "end." CR LF CR LF "Next", j = 8 finds the full stop at 3, and 8 is returned.
    if (j >= 5 && bytes[j - 2] == '\r' && bytes[j - 3] == '\n' && bytes[j - 4] == '\r' &&
        is_solid(bytes[j - 5])) {
      lf = false;
      return j;
    }
    if (text && bytes[j - 2] == '\n' && is_solid(bytes[j - 3])) {
      lf = true;
      return j;
    }
  }
  // lf is not set here, so it means something only when the result is below n.
  return n;
}

std::string_view preamble(bool lf) { return lf ? "A\n\n" : "A\r\n\r\n"; }

IoResult PieceSink::write(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Dropped bytes count as written, so the stream above sees no new failure.
  if (broken_) return {bytes.size(), 0};
  if (direct_ != nullptr) {
    try {
      direct_->write_text(text);
    } catch (...) {
      broken_ = true;
      throw;
    }
  } else if (into_ != nullptr) {
    // The test comes before the append: at a limit of 100 with 90 held, 10 bytes fit and 11 throw
    // with none added.
    if (into_->size() + text.size() > limit_) {
      broken_ = true;
      throw GaveUp{};
    }
    into_->append(text);
  }
  return {bytes.size(), 0};
}

// Fills the span across piece borders, because ByteSource takes a short count without an error for
// the end of the file.
IoResult ReplayFile::read(std::span<std::uint8_t> into) {
  std::size_t n = 0;
  while (n < into.size()) {
    if (next_ < pieces_.size()) {
      std::vector<std::uint8_t>& piece = pieces_[next_];
      const std::size_t k = std::min(into.size() - n, piece.size() - at_);
      if (k != 0) std::memcpy(into.data() + n, piece.data() + at_, k);
      at_ += k;
      n += k;
      if (at_ == piece.size()) {
        // The swap gives the piece's memory back at once; clear would keep its capacity.
        std::vector<std::uint8_t>().swap(piece);
        ++next_;
        at_ = 0;
      }
      continue;
    }
    std::span<const std::uint8_t> view;
    try {
      view = rest_.available();
    } catch (const Failure& f) {
      // Told once the bytes before it are taken, as the source tells it.
      if (n == 0 || f.error() == 0) throw;
      return {n, f.error()};
    }
    if (view.empty()) break;
    const std::size_t k = std::min(view.size(), into.size() - n);
    std::memcpy(into.data() + n, view.data(), k);
    rest_.consume(k);
    n += k;
  }
  return {n, 0};
}

}  // namespace chunked

}  // namespace kestra
