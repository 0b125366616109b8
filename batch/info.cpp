#include "batch/info.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "batch/convert.h"
#include "batch/files.h"
#include "batch/shown.h"
#include "from_wordstar/byte_source.h"
#include "from_wordstar/document_info.h"
#include "platform/failure.h"
#include "platform/write_all.h"

namespace kestra {
namespace {

void say(const BatchIo& io, const std::string& name, std::string_view problem) {
  write_all(io.error_fd, "kestra: " + name + ": " + std::string(problem) + "\n");
}

// What is said of one file: its block (its JSON line), or why it could not
// be read.
struct Said {
  std::string text;
  std::string problem;
};

Said describe(const InfoCommand& command, const BatchIo& io, const std::string& path) {
  try {
    ByteSource source(open_batch_input(io.fs, path, io.input_fd));
    const DocumentInfo info = survey(source);
    source.close();
    // The block shows the name as messages do, so that it cannot drive the
    // terminal; the JSON holds it exactly, for scripts.
    if (command.json) return {info_json(info, path) + "\n", {}};
    return {info_text(info, shown_text(path)), {}};
  } catch (const Failure& failure) {
    return {{}, failure_cause(failure)};
  } catch (const std::bad_alloc&) {
    return {{}, system_message(ENOMEM)};
  }
}

}  // namespace

int run_info(const InfoCommand& command, const BatchIo& io) {
  std::unique_ptr<HostFile> out;
  int e = io.fs.adopt_standard(io.output_fd, out);
  bool failed = false;
  bool first = true;
  for (const std::string& path : command.paths) {
    if (e != 0) break;
    Said said = describe(command, io, path);
    if (!said.problem.empty()) {
      say(io, shown_name(path, false), said.problem);
      failed = true;
      continue;
    }
    // Blocks apart by an empty line; JSON lines one after another.
    if (!command.json && !first) said.text.insert(0, "\n");
    first = false;
    const IoResult r = out->write(
        {reinterpret_cast<const std::uint8_t*>(said.text.data()), said.text.size()});
    e = r.error != 0 ? r.error : r.bytes != said.text.size() ? ENOSPC : 0;
  }
  if (out) {
    const int closed = out->close();
    if (e == 0) e = closed;
  }
  if (e != 0) {
    say(io, shown_name("-", true), system_message(e));
    return 1;
  }
  return failed ? 1 : 0;
}

}  // namespace kestra
