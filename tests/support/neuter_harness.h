#pragma once
// Runs the WordStar-to-plain pass over whole files for the tests: the input
// written to a real file, read through an input channel, the output read
// back after the channel's close (end marker and record fill included).
#include <string>
#include <string_view>

#include "from_wordstar/neuter.h"
#include "platform/streams.h"
#include "platform/mark_sink.h"
#include "support/temp_dir.h"

namespace kestra::test {

// Marks as the progress line shows them: print_line ends with "\n".
class CapturingSink final : public MarkSink {
 public:
  void print_text(std::string_view text) override { marks.append(text); }
  void print_line(std::string_view text) override {
    marks.append(text);
    marks.push_back('\n');
  }
  std::string marks;
};

// The three answers as the user types them: soft returns S(trip) or H(ard),
// dot commands S(trip) or R(etain), codes S(trip) or I(dentify). "HRS" is
// the default, "SSI" sets every flag.
NeuterOptions options_from(std::string_view answers);
// The answers of all eight combinations.
inline constexpr std::string_view AllAnswers[] = {"HRS", "HRI", "HSS", "HSI",
                                                  "SRS", "SRI", "SSS", "SSI"};

struct Converted {
  std::string file;   // the output file's bytes after close
  std::string marks;
};

using Pass = void (*)(InputStream&, OutputStream&, const NeuterOptions&,
                      NeuterState&, MarkSink&);

// One file through a pass (neuter_file unless told otherwise), with the
// per-file reset first. The state may be given to carry it between files;
// a small block size moves the channel's block ends into the input.
Converted convert(const TempDir& dir, std::string_view input,
                  const NeuterOptions& options, NeuterState& state,
                  Pass pass = nullptr, std::size_t block_size = DefaultBlockSize);
Converted convert(std::string_view input, const NeuterOptions& options,
                  Pass pass = nullptr);
// The same with the marks thrown away, as the command line does (the pass
// may then take its turns differently): the output file.
std::string convert_without_marks(const TempDir& dir, std::string_view input,
                                  const NeuterOptions& options,
                                  std::size_t block_size = DefaultBlockSize);

// What an output channel leaves in the file after `written`: one more 0x1A,
// the last record whole, its tail what the record buffer held before.
std::string as_closed_file(std::string_view written);

}  // namespace kestra::test
