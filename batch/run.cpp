#include "batch/run.h"

#include <sched.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "batch/command.h"
#include "batch/convert.h"
#include "batch/files.h"
#include "batch/info.h"
#include "batch/report.h"
#include "batch/shown.h"
#include "batch/temp_files.h"
#include "batch/usage.h"
#include "platform/failure.h"
#include "platform/write_all.h"
#include "platform/write_behind.h"

namespace kestra {
namespace {

unsigned cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// One run of the command: the files, who converts which, what is said.
class Run {
 public:
  Run(const BatchCommand& command, const BatchIo& io) : command_(command), io_(io) {}

  int go() {
    if (!plan()) return 1;
    std::optional<std::uint64_t> total = 0;
    for (const FileJob& job : jobs_) {
      FileStatus status;
      const bool known = job.input == "-" ? standard_input_status(status) == 0
                                          : io_.fs.status(job.input, true, status) == 0;
      if (known && status.kind == FileKind::regular) *total += status.size;
      else if (job.input == "-") total.reset();
    }
    const unsigned workers = std::max<unsigned>(
        1, std::min<unsigned>(command_.jobs != 0 ? command_.jobs : cores(),
                              static_cast<unsigned>(jobs_.size())));
    // Before any thread is made, so that every one has the signals blocked.
    TempFiles temps(workers, io_.fs);
    if (io_.handle_signals) temps.take_signals();
    const bool show_bar = !command_.quiet && ::isatty(io_.error_fd) == 1;
    BatchReport report(io_.error_fd, show_bar, counts_, total,
                       static_cast<unsigned>(jobs_.size()));
    temps.on_stop([&report](int sig) { report.stop_for_good(sig); });
    const struct StopHook {
      TempFiles& temps;
      ~StopHook() { temps.on_stop({}); }
    } hook{temps};
    for (const std::string& line : refusals_) report.message(line);

    const ConvertSetup setup{command_, io_, inputs_, counts_, &report};
    // With cores to spare, each worker's outputs are written by a thread of
    // their own.
    const bool write_behind = 2 * workers <= cores();
    const auto work = [&](std::size_t w) {
      std::optional<WriteBehind> writer;
      if (write_behind) writer.emplace();
      const Worker worker{temps.slot(w), writer ? &*writer : nullptr};
      for (std::size_t i; (i = next_.fetch_add(1)) < jobs_.size();) {
        if (!skip_[i]) {
          if (const auto problem = convert_file(jobs_[i], setup, worker)) {
            report.message(*problem);
            failed_.store(true);
          }
        }
        counts_.files_done.fetch_add(1, std::memory_order_relaxed);
      }
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers; ++w) {
      try {
        threads.emplace_back(work, w);
      } catch (const std::system_error&) {
        break;  // the workers there are share the files
      }
    }
    work(0);
    for (std::thread& t : threads) t.join();
    report.finish();
    return failed_.load() || !refusals_.empty() ? 1 : 0;
  }

 private:
  int standard_input_status(FileStatus& out) {
    std::unique_ptr<HostFile> input;
    if (const int e = io_.fs.adopt_standard(io_.input_fd, input); e != 0) return e;
    return input->status(out);
  }

  // The pairs of files; false when nothing can be converted at all.
  bool plan() {
    const std::vector<std::string>& paths = command_.paths;
    if (!command_.output_dir) {
      jobs_.push_back({paths[0], paths[1]});
      skip_.push_back(false);
      return true;
    }
    const std::string& dir = *command_.output_dir;
    FileStatus status;
    if (io_.fs.status(dir, true, status) != 0 || status.kind != FileKind::directory) {
      write_all(io_.error_fd, "kestra: " + shown_name(dir, true) + ": " +
                                  std::string(message_text(error::file_not_found)) +
                                  " (no such directory)\n");
      return false;
    }
    // No output may replace an input, whichever input it is, and two
    // inputs of the same name would have one result replace the other's:
    // the first keeps the name.
    std::map<std::string, std::string> taken;
    for (const std::string& input : paths) {
      FileStatus id;
      if (io_.fs.status(input, true, id) == 0) inputs_.push_back(id);
      FileJob job{input, join_path(dir, last_component(input))};
      const auto [it, fresh] = taken.emplace(job.output, input);
      if (!fresh)
        refusals_.push_back(shown_name(job.output, true) + ": " +
                            std::string(message_text(error::file_already_open)) +
                            " (also the result of " + shown_name(it->second, false) + ")");
      skip_.push_back(!fresh);
      jobs_.push_back(std::move(job));
    }
    return true;
  }

  const BatchCommand& command_;
  const BatchIo& io_;
  std::vector<FileJob> jobs_;
  std::vector<bool> skip_;
  std::vector<FileStatus> inputs_;
  std::vector<std::string> refusals_;
  ProgressCounts counts_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
};

// `text` on standard output, which is then closed: a text that did not
// reach its reader is a failure, as it is for GNU tools.
int print(const BatchIo& io, std::string_view text) {
  std::unique_ptr<HostFile> out;
  int e = io.fs.adopt_standard(io.output_fd, out);
  if (e == 0) {
    const IoResult r = out->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    e = r.error != 0 ? r.error : r.bytes != text.size() ? ENOSPC : 0;
    const int closed = out->close();
    if (e == 0) e = closed;
  }
  if (e == 0) return 0;
  write_all(io.error_fd, "kestra: " + shown_name("-", true) + ": " +
                             std::string(message_text(stream_failure_code(e))) + "\n");
  return 1;
}

}  // namespace

int run_batch(const std::vector<std::string>& args, const BatchIo& io) {
  const ParsedCommand parsed = parse_command(args);
  if (const auto* help = std::get_if<HelpRequest>(&parsed)) return print(io, help_text(help->topic));
  if (std::holds_alternative<VersionRequest>(parsed))
    return print(io, "kestra " KESTRA_VERSION "\n");
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    write_all(io.error_fd, "kestra: " + usage->problem + "\n" + std::string(usage_text()));
    return 2;
  }
  if (const auto* info = std::get_if<InfoCommand>(&parsed)) return run_info(*info, io);
  return Run(std::get<BatchCommand>(parsed), io).go();
}

int run_batch(int argc, char** argv, const StandardStreams& streams) {
#if defined(__GLIBC__)
  // Every file takes its blocks and gives them back: keep them in the
  // process, where the next file finds them without the page faults of
  // memory fresh from the system.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  PosixFs fs(streams);
  BatchIo io{fs};
  const char* tmpdir = ::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') io.spool_directory = tmpdir;
  io.handle_signals = true;
  return run_batch(args, io);
}

}  // namespace kestra
