#pragma once
// WordStar to plain text: bit 7 cleared, nulls dropped, soft returns
// stripped or forced hard, print-control dot-command lines stripped or kept,
// control codes stripped or shown as "<<^X>>".
#include <cstdint>
#include <string>

#include "platform/streams.h"
#include "platform/mark_sink.h"

namespace kestra {

struct NeuterOptions {
  bool strip_soft_returns = false;
  bool strip_dot_commands = false;
  bool identify_codes = false;
};

struct NeuterState {
  std::string pending_line;
  std::uint8_t current_byte = 0;
  bool read_ahead = false;
  bool dot_command_found = false;
  bool long_line_warned = false;
};

inline constexpr std::size_t LongLineLimit = 248;

// Clears the flags that belong to one file (the options and pending_line
// do not); every cycle calls it before each file.
void reset_for_file(NeuterState& state);

// Converts the whole input and writes the end of the document; the caller
// resets the per-file flags (reset_for_file) and closes the channels.
void neuter_file(InputStream& in, OutputStream& out, const NeuterOptions& options,
                 NeuterState& state, MarkSink& marks);

}  // namespace kestra
