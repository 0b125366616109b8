/*
 * Drives a conversion pass over real files in a temporary directory and hands back the bytes it
 * left on disk. The convert functions differ in who owns the state and whether marks are kept, but
 * each resets the state just before the pass and runs through the same file round trip.
 */
#include "support/neuter_harness.h"

#include <gtest/gtest.h>

#include <memory>

#include "from_wordstar/neuter_steps.h"
#include "platform/host_fs.h"

namespace kestra::test {

std::string through_files(const TempDir& dir, std::string_view input, std::string_view in_name,
                          std::string_view out_name, std::size_t block_size,
                          const std::function<void(InputStream&, OutputStream&)>& run) {
  // Input and output of an earlier run under the same names are replaced, so one directory can
  // serve several conversions in turn.
  dir.write_file(in_name, input);
  PosixFs fs;
  std::unique_ptr<HostFile> in_file;
  std::unique_ptr<HostFile> out_file;
  (void)fs.unlink(dir / out_name);
  EXPECT_EQ(fs.open_read(dir / in_name, in_file), 0);
  EXPECT_EQ(fs.create(dir / out_name, out_file), 0);
  {
    InputStream in(std::move(in_file), block_size);
    OutputStream out(std::move(out_file), block_size);
    run(in, out);
    // Has to come before the file is read back, since closing adds the end marker and the fill.
    out.close();
  }
  return dir.read_file(out_name);
}

Converted convert(const TempDir& dir, std::string_view input,
                  const NeuterOptions& options, NeuterState& state, Pass pass,
                  std::size_t block_size) {
  Converted result;
  CapturingSink sink;
  result.file = through_files(dir, input, "IN.WS", "OUT.TXT", block_size,
                              [&](InputStream& in, OutputStream& out) {
                                reset_for_file(state);
                                (pass ? pass : &neuter_file)(in, out, options, state, sink);
                              });
  result.marks = std::move(sink.marks);
  return result;
}

std::string convert_without_marks(const TempDir& dir, std::string_view input,
                                  const NeuterOptions& options, std::size_t block_size) {
  return through_files(dir, input, "IN.WS", "OUT.TXT", block_size,
                       [&](InputStream& in, OutputStream& out) {
                         NullSink marks;
                         NeuterState state;
                         reset_for_file(state);
                         neuter_file(in, out, options, state, marks);
                       });
}

Converted convert(std::string_view input, const NeuterOptions& options, Pass pass) {
  TempDir dir;
  NeuterState state;
  return convert(dir, input, options, state, pass);
}

std::string as_closed_file(std::string_view written) {
  std::string file(written);
  file.push_back('\x1A');
  // Start of the last 128-byte record. For 130 bytes written, the marker makes 131 and the record
  // starts at 128, so bytes 131 to 255 repeat bytes 3 to 127. In a first record the fill is zeros,
  // and 127 bytes written need none.
  const std::size_t last = (file.size() - 1) / 128 * 128;
  for (std::size_t i = file.size(); i < last + 128; ++i)
    file.push_back(last == 0 ? '\0' : file[i - 128]);
  return file;
}

}  // namespace kestra::test
