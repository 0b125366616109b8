#pragma once
// Runs the WordStar-to-plain pass over whole files for the tests: the input
// written to a real file, read through an input channel, the output read
// back after the channel's close (end marker and record fill included).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "from_wordstar/neuter.h"
#include "platform/streams.h"
#include "platform/mark_sink.h"
#include "support/classic_answers.h"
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

// `input` written to the file `in_name` in `dir`, and `run` from an input
// channel on it to an output channel on `out_name`, both in blocks of
// `block_size`: the output file's bytes after the channel's close.
std::string through_files(const TempDir& dir, std::string_view input, std::string_view in_name,
                          std::string_view out_name, std::size_t block_size,
                          const std::function<void(InputStream&, OutputStream&)>& run);

// What an output channel leaves in the file after `written`: one more 0x1A,
// the last record whole, its tail what the record buffer held before.
std::string as_closed_file(std::string_view written);

}  // namespace kestra::test
