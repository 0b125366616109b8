#include "from_wordstar/markdown_marks.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestra::markdown {

namespace {

struct Forms {
  std::string_view run;  // empty: the mark has no delimiter form
  std::string_view open_tag;
  std::string_view close_tag;
};

constexpr std::array<Forms, MarkCount> FormTable{{
    {"**", "<strong>", "</strong>"},
    {"*", "<em>", "</em>"},
    {"_", "<u>", "</u>"},
    {"~~", "<del>", "</del>"},
    {"", "<sup>", "</sup>"},
    {"", "<sub>", "</sub>"},
}};

constexpr const Forms& forms(Mark m) { return FormTable[static_cast<std::size_t>(m)]; }

// One piece of what is written at the place: a delimiter run's part, a tag
// (punctuation to both sides), or the held whitespace.
struct Piece {
  char delimiter;  // '*', '_', '~'; 0 a tag; ' ' the held whitespace
  bool opener;
};

constexpr std::size_t MaxPieces = 2 * MarkCount + 1;

// The flanking rules of CommonMark, for definite classes.
bool left_flanking(CharClass prev, CharClass next) {
  return next != CharClass::space &&
         (next != CharClass::punct || prev == CharClass::space || prev == CharClass::punct);
}

bool right_flanking(CharClass prev, CharClass next) {
  return prev != CharClass::space &&
         (prev != CharClass::punct || next == CharClass::space || next == CharClass::punct);
}

// Underscores, unlike `*` and `~`, open and close only at word edges.
bool can_open(char d, CharClass prev, CharClass next) {
  const bool left = left_flanking(prev, next);
  if (d != '_') return left;
  return left && (!right_flanking(prev, next) || prev == CharClass::punct);
}

bool can_close(char d, CharClass prev, CharClass next) {
  const bool right = right_flanking(prev, next);
  if (d != '_') return right;
  return right && (!left_flanking(prev, next) || next == CharClass::punct);
}

CharClass seen_as(const Piece& p) {
  return p.delimiter == ' ' ? CharClass::space : CharClass::punct;
}

// Every run works with `before` and `next` taken as definite classes. Runs
// of one character merge, so a closer and an opener of the same character
// side by side are refused: the reader would take them as one run.
bool runs_work(std::span<const Piece> pieces, CharClass before, CharClass next) {
  std::size_t i = 0;
  while (i < pieces.size()) {
    const char d = pieces[i].delimiter;
    if (d == 0 || d == ' ') {
      ++i;
      continue;
    }
    bool opens = false;
    bool closes = false;
    std::size_t j = i;
    for (; j < pieces.size() && pieces[j].delimiter == d; ++j) {
      (pieces[j].opener ? opens : closes) = true;
    }
    if (opens && closes) return false;
    const CharClass prev = i == 0 ? before : seen_as(pieces[i - 1]);
    const CharClass after = j == pieces.size() ? next : seen_as(pieces[j]);
    if (opens ? !can_open(d, prev, after) : !can_close(d, prev, after)) return false;
    i = j;
  }
  return true;
}

// `either` stands for both classes: the runs must work with each.
bool works(std::span<const Piece> pieces, CharClass before, CharClass next) {
  const auto cases = [](CharClass c) {
    return c == CharClass::either ? std::array{CharClass::punct, CharClass::other}
                                  : std::array{c, c};
  };
  for (CharClass b : cases(before)) {
    for (CharClass n : cases(next)) {
      if (!runs_work(pieces, b, n)) return false;
    }
  }
  return true;
}

}  // namespace

std::string_view opener_text(Written w) {
  return w.delimited ? forms(w.mark).run : forms(w.mark).open_tag;
}

std::string_view closer_text(Written w) {
  return w.delimited ? forms(w.mark).run : forms(w.mark).close_tag;
}

bool plan_marks(CharClass before, std::span<const Written> closing, bool spaced,
                std::span<Written> opening, CharClass next) {
  std::array<Piece, MaxPieces> pieces{};
  std::size_t n = 0;
  for (const Written& w : closing) pieces[n++] = {w.delimited ? forms(w.mark).run[0] : '\0', false};
  if (spaced) pieces[n++] = {' ', false};
  const std::size_t first_opener = n;
  n += opening.size();

  // Openers that have a delimiter form, outermost in the highest bit, so
  // that among choices with as many runs the larger mask keeps outer runs.
  std::array<std::size_t, MarkCount> choosable{};
  std::size_t k = 0;
  for (std::size_t i = 0; i < opening.size(); ++i) {
    if (!forms(opening[i].mark).run.empty()) choosable[k++] = i;
  }
  int best = -1;
  int best_score = -1;
  for (unsigned mask = 0; mask < (1u << k); ++mask) {
    for (std::size_t i = 0; i < opening.size(); ++i) {
      pieces[first_opener + i] = {'\0', true};
    }
    for (std::size_t b = 0; b < k; ++b) {
      if (mask & (1u << (k - 1 - b))) {
        pieces[first_opener + choosable[b]].delimiter = forms(opening[choosable[b]].mark).run[0];
      }
    }
    const int score = std::popcount(mask) << MarkCount | static_cast<int>(mask);
    if (score > best_score && works({pieces.data(), n}, before, next)) {
      best = static_cast<int>(mask);
      best_score = score;
    }
  }
  if (best < 0) return false;
  for (Written& w : opening) w.delimited = false;
  for (std::size_t b = 0; b < k; ++b) {
    if (static_cast<unsigned>(best) & (1u << (k - 1 - b))) opening[choosable[b]].delimited = true;
  }
  return true;
}

}  // namespace kestra::markdown
