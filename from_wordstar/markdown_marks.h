#pragma once
// Emphasis marks in CommonMark: which marks the document's toggles ask
// for, and the form each mark is written in. A delimiter run (`**`, `*`,
// `_`, `~~`) counts only where the flanking rules let it open or close;
// where it would not, the mark is written as its HTML tag, which a reader
// takes anywhere.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestra::markdown {

// The document's toggles, as the reader decodes them.
enum class Toggle : std::uint8_t {
  bold,
  double_strike,
  italics,
  underline,
  strikeout,
  superscript,
  subscript,
};

// The marks of the output. Bold and double strike are one strong mark,
// so the two together never give `****`.
enum class Mark : std::uint8_t { strong, emphasis, underline, strike, superscript, subscript };
inline constexpr std::size_t MarkCount = 6;

constexpr Mark mark_of(Toggle t) {
  switch (t) {
    case Toggle::bold:
    case Toggle::double_strike: return Mark::strong;
    case Toggle::italics: return Mark::emphasis;
    case Toggle::underline: return Mark::underline;
    case Toggle::strikeout: return Mark::strike;
    case Toggle::superscript: return Mark::superscript;
    case Toggle::subscript: return Mark::subscript;
  }
  return Mark::strong;
}

// What the flanking rules see of the character next to a mark. `either`
// is one that readers class differently (symbols are punctuation since
// CommonMark 0.31, not before) or that we do not class: a mark next to it
// must work both ways.
enum class CharClass : std::uint8_t { space, punct, other, either };

// A mark as written: `delimited` is the run of `*`, `_` or `~`, else the tag.
struct Written {
  Mark mark;
  bool delimited;
  bool operator==(const Written&) const = default;
};

// The ways each Mark is written: its delimiter run (empty: it has none),
// and its tags.
struct MarkForms {
  std::string_view run;
  std::string_view open_tag;
  std::string_view close_tag;
};

inline constexpr std::array<MarkForms, MarkCount> MarkFormTable{{
    {"**", "<strong>", "</strong>"},
    {"*", "<em>", "</em>"},
    {"_", "<u>", "</u>"},
    {"~~", "<del>", "</del>"},
    {"", "<sup>", "</sup>"},
    {"", "<sub>", "</sub>"},
}};

// Inline: written around every mark.
inline std::string_view opener_text(Written w) {
  const MarkForms& f = MarkFormTable[static_cast<std::size_t>(w.mark)];
  return w.delimited ? f.run : f.open_tag;
}
inline std::string_view closer_text(Written w) {
  const MarkForms& f = MarkFormTable[static_cast<std::size_t>(w.mark)];
  return w.delimited ? f.run : f.close_tag;
}

// The marks that change at one place, as written in order: `closing`
// (innermost first, forms already fixed), the whitespace held there when
// `spaced`, then `opening` (outermost first), between the characters of
// class `before` and `next`. Chooses for each mark of `opening` the
// delimiter run where every run then works, else the tag, as many runs as
// possible and outer ones first. False when the closers cannot work
// before `next` whatever the openers are: the caller then writes that
// character as a numeric reference, whose `&` is punctuation, and calls
// again with `next` punct.
bool plan_marks(CharClass before, std::span<const Written> closing, bool spaced,
                std::span<Written> opening, CharClass next);

// plan_marks() for the one mark that opens where no other changes, or
// closes where no other does: as most do, and called for each.
void plan_opening_alone(CharClass before, bool spaced, Written& opening, CharClass next);
bool plan_closing_alone(CharClass before, Written closing, bool spaced, CharClass next);

}  // namespace kestra::markdown
