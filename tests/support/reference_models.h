#pragma once
// The two conversions written out plainly from their rules, one piece or
// one byte at a time over the channel's 128-byte record model: the judges
// that the real converters, with all their fast paths, are held to by the
// equivalence tests and by the fuzz checks. They share no code with the
// converters but the table of dot commands.
#include <string>
#include <string_view>
#include <vector>

#include "from_wordstar/neuter.h"
#include "to_wordstar/soften.h"

namespace kestra::test {

// What a conversion hands to its output, before the output's close (which
// adds one 0x1A and completes the last record), and the marks it prints
// (print_line ends with "\n").
struct ByTheRules {
  std::string written;
  std::string marks;
  bool long_line_warned = false;
  // Plain text to WordStar: for each mark, how many bytes were written
  // before it.
  std::vector<std::size_t> marked_at;
};

// Plain text to WordStar: each piece that read_line gives is classified
// (full, tail or other; break or body line) and written as the table of
// the rules says, with the pending line end before it. With extended
// characters, the pieces are first cut again by the bytes they take as
// written.
ByTheRules soften_by_the_rules(std::string_view file, const SoftenOptions& options = {});

// WordStar to plain text, a turn for every byte: a new piece begins or the
// piece goes on, the next byte is taken (unless the byte after a lone CR is
// still held), the long-line guard looks at the piece, the dispatch rules
// decide in their order, and at the end of the input the last line and the
// end-marker line are written.
ByTheRules neuter_by_the_rules(std::string_view file, const NeuterOptions& options);

}  // namespace kestra::test
