#include "from_wordstar/markdown_marks.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestra::markdown {

namespace {

constexpr const MarkForms& forms(Mark m) { return MarkFormTable[static_cast<std::size_t>(m)]; }

// One piece of what is written at the place: a delimiter run's part, a tag
// (punctuation to both sides), or the held whitespace.
struct Piece {
  char delimiter;  // '*', '_', '~'; 0 a tag; ' ' the held whitespace
  bool opener;
};

constexpr std::size_t MaxPieces = 2 * MarkCount + 1;

// The flanking rules of CommonMark, for definite classes.
constexpr bool left_flanking(CharClass prev, CharClass next) {
  return next != CharClass::space &&
         (next != CharClass::punct || prev == CharClass::space || prev == CharClass::punct);
}

constexpr bool right_flanking(CharClass prev, CharClass next) {
  return prev != CharClass::space &&
         (prev != CharClass::punct || next == CharClass::space || next == CharClass::punct);
}

// Underscores, unlike `*` and `~`, open and close only at word edges.
constexpr bool can_open(char d, CharClass prev, CharClass next) {
  const bool left = left_flanking(prev, next);
  if (d != '_') return left;
  return left && (!right_flanking(prev, next) || prev == CharClass::punct);
}

constexpr bool can_close(char d, CharClass prev, CharClass next) {
  const bool right = right_flanking(prev, next);
  if (d != '_') return right;
  return right && (!left_flanking(prev, next) || next == CharClass::punct);
}

// The classes a run may see next to it, as a set of bits; `either` is
// both punctuation and other.
using Classes = unsigned;

constexpr Classes classes(CharClass c) {
  return c == CharClass::either ? 1u << static_cast<unsigned>(CharClass::punct) |
                                      1u << static_cast<unsigned>(CharClass::other)
                                : 1u << static_cast<unsigned>(c);
}

constexpr Classes Punct = classes(CharClass::punct);

// What a run of `d` sees before piece i. A mark is punctuation to its
// neighbours; but GitHub's reader lets a `*` or `_` run see through a
// `~~` run to the character beyond it, so that one counts as well.
Classes before_piece(std::span<const Piece> pieces, std::size_t i, char d, CharClass before) {
  if (i == 0) return classes(before);
  const Piece& p = pieces[i - 1];
  if (p.delimiter == ' ') return classes(CharClass::space);
  if (p.delimiter != '~' || d == '~') return Punct;
  std::size_t k = i - 1;
  while (k > 0 && pieces[k - 1].delimiter == '~') --k;
  return Punct | before_piece(pieces, k, d, before);
}

Classes after_piece(std::span<const Piece> pieces, std::size_t j, char d, CharClass next) {
  if (j == pieces.size()) return classes(next);
  const Piece& p = pieces[j];
  if (p.delimiter == ' ') return classes(CharClass::space);
  if (p.delimiter != '~' || d == '~') return Punct;
  std::size_t k = j + 1;
  while (k < pieces.size() && pieces[k].delimiter == '~') ++k;
  return Punct | after_piece(pieces, k, d, next);
}

// Every run works whatever it may see on either side. Runs of one
// character merge, and a run may hold closers only, or one opener: a
// reader takes `***` as one run and may close part of it, and what is
// left of a run of three no longer keeps a later `*` that could close as
// well from closing it (a run of two does, by the rule of three).
bool works(std::span<const Piece> pieces, CharClass before, CharClass next) {
  std::size_t i = 0;
  while (i < pieces.size()) {
    const char d = pieces[i].delimiter;
    if (d == 0 || d == ' ') {
      ++i;
      continue;
    }
    std::size_t opens = 0;
    bool closes = false;
    std::size_t j = i;
    for (; j < pieces.size() && pieces[j].delimiter == d; ++j) {
      if (pieces[j].opener) {
        ++opens;
      } else {
        closes = true;
      }
    }
    if (opens > 1 || (opens == 1 && closes)) return false;
    const Classes prevs = before_piece(pieces, i, d, before);
    const Classes afters = after_piece(pieces, j, d, next);
    for (unsigned p = 0; p < 3; ++p) {
      for (unsigned n = 0; n < 3; ++n) {
        if (!(prevs >> p & 1) || !(afters >> n & 1)) continue;
        const auto pc = static_cast<CharClass>(p);
        const auto nc = static_cast<CharClass>(n);
        if (opens ? !can_open(d, pc, nc) : !can_close(d, pc, nc)) return false;
      }
    }
    i = j;
  }
  return true;
}

// One mark alone at its place, as most are, needs no search: whether each
// run works, by delimiter, role and the classes on either side, worked
// out once.
constexpr std::size_t delimiter_index(char d) { return d == '*' ? 0 : d == '_' ? 1 : 2; }

constexpr auto AloneTable = [] {
  std::array<bool, 3 * 2 * 4 * 4> table{};
  constexpr char Delimiters[] = {'*', '_', '~'};
  constexpr CharClass Definite[] = {CharClass::space, CharClass::punct, CharClass::other};
  for (char d : Delimiters) {
    for (int opener = 0; opener < 2; ++opener) {
      for (unsigned before = 0; before < 4; ++before) {
        for (unsigned next = 0; next < 4; ++next) {
          bool works = true;
          for (CharClass b : Definite) {
            if ((classes(static_cast<CharClass>(before)) & classes(b)) == 0) continue;
            for (CharClass n : Definite) {
              if ((classes(static_cast<CharClass>(next)) & classes(n)) == 0) continue;
              if (opener ? !can_open(d, b, n) : !can_close(d, b, n)) works = false;
            }
          }
          table[((delimiter_index(d) * 2 + static_cast<std::size_t>(opener)) * 4 + before) * 4 + next] = works;
        }
      }
    }
  }
  return table;
}();

bool works_alone(char d, bool opener, CharClass before, CharClass next) {
  return AloneTable[((delimiter_index(d) * 2 + (opener ? 1 : 0)) * 4 + static_cast<std::size_t>(before)) * 4 +
                    static_cast<std::size_t>(next)];
}

}  // namespace

void plan_opening_alone(CharClass before, bool spaced, Written& w, CharClass next) {
  const std::string_view run = forms(w.mark).run;
  w.delimited = !run.empty() && works_alone(run[0], true, spaced ? CharClass::space : before, next);
}

bool plan_closing_alone(CharClass before, Written w, bool spaced, CharClass next) {
  return !w.delimited ||
         works_alone(forms(w.mark).run[0], false, before, spaced ? CharClass::space : next);
}

bool plan_marks(CharClass before, std::span<const Written> closing, bool spaced,
                std::span<Written> opening, CharClass next) {
  if (closing.size() + opening.size() == 1) {
    if (opening.empty()) return plan_closing_alone(before, closing[0], spaced, next);
    plan_opening_alone(before, spaced, opening[0], next);
    return true;
  }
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
