#include "support/neuter_harness.h"

#include <gtest/gtest.h>

#include <memory>

#include "from_wordstar/neuter_steps.h"
#include "platform/host_fs.h"

namespace kestra::test {

NeuterOptions options_from(std::string_view answers) {
  NeuterOptions options;
  options.strip_soft_returns = answers.size() > 0 && answers[0] == 'S';
  options.strip_dot_commands = answers.size() > 1 && answers[1] == 'S';
  options.identify_codes = answers.size() > 2 && answers[2] == 'I';
  return options;
}

Converted convert(const TempDir& dir, std::string_view input,
                  const NeuterOptions& options, NeuterState& state, Pass pass,
                  std::size_t block_size) {
  dir.write_file("IN.WS", input);
  PosixFs fs;
  std::unique_ptr<HostFile> in_file;
  std::unique_ptr<HostFile> out_file;
  (void)fs.unlink(dir / "OUT.TXT");
  EXPECT_EQ(fs.open_read(dir / "IN.WS", in_file), 0);
  EXPECT_EQ(fs.create(dir / "OUT.TXT", out_file), 0);
  Converted result;
  {
    InputStream in(std::move(in_file), block_size);
    OutputStream out(std::move(out_file), block_size);
    CapturingSink sink;
    reset_for_file(state);
    (pass ? pass : &neuter_file)(in, out, options, state, sink);
    out.close();
    result.marks = std::move(sink.marks);
  }
  result.file = dir.read_file("OUT.TXT");
  return result;
}

std::string convert_without_marks(const TempDir& dir, std::string_view input,
                                  const NeuterOptions& options, std::size_t block_size) {
  dir.write_file("IN.WS", input);
  PosixFs fs;
  std::unique_ptr<HostFile> in_file;
  std::unique_ptr<HostFile> out_file;
  (void)fs.unlink(dir / "OUT.TXT");
  EXPECT_EQ(fs.open_read(dir / "IN.WS", in_file), 0);
  EXPECT_EQ(fs.create(dir / "OUT.TXT", out_file), 0);
  {
    InputStream in(std::move(in_file), block_size);
    OutputStream out(std::move(out_file), block_size);
    NullSink marks;
    NeuterState state;
    reset_for_file(state);
    neuter_file(in, out, options, state, marks);
    out.close();
  }
  return dir.read_file("OUT.TXT");
}

Converted convert(std::string_view input, const NeuterOptions& options, Pass pass) {
  TempDir dir;
  NeuterState state;
  return convert(dir, input, options, state, pass);
}

std::string as_closed_file(std::string_view written) {
  std::string file(written);
  file.push_back('\x1A');
  const std::size_t last = (file.size() - 1) / 128 * 128;
  for (std::size_t i = file.size(); i < last + 128; ++i)
    file.push_back(last == 0 ? '\0' : file[i - 128]);
  return file;
}

}  // namespace kestra::test
