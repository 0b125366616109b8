#pragma once
// Print-control dot commands: a line that begins with a period and one of
// these two letters (in either case) is dropped when the user asks for it.
// MailMerge commands and every other line beginning with a period stay.
#include <array>
#include <string_view>

#include "from_wordstar/neuter.h"
#include "platform/streams.h"

namespace kestra {

inline constexpr std::array<std::string_view, 19> DotCommandTable{
    "bp", "uj", "po", "cw", "ig", "cp", "fo", "fm", "he", "hm",
    "lh", "mb", "mt", "pa", "op", "pn", "pc", "sr", "pl"};

// Called when CR LF closes a non-empty pending_line. True: the line is
// dropped and nothing was written. False: pending_line has been written,
// without its line end, which the caller adds.
bool filter_dot_line(NeuterState& state, const NeuterOptions& options,
                     OutputStream& out);

}  // namespace kestra
