#include "batch/run.h"

#include <sched.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "batch/command.h"
#include "batch/convert.h"
#include "batch/dry_run.h"
#include "batch/files.h"
#include "batch/info.h"
#include "batch/plan.h"
#include "batch/report.h"
#include "batch/shown.h"
#include "batch/summary.h"
#include "batch/temp_files.h"
#include "batch/usage.h"
#include "platform/failure.h"
#include "platform/read_ahead.h"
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

// The workers a run takes unless told: one a core, but fewer for small
// files. The system makes the files of one directory, and gives them their
// names, one at a time; for small files that is most of the work, and more
// than a few workers for each directory the outputs go to only wait for
// one another. Measured into one directory, against 15 workers: 10,000
// files of 2 KiB took 0.7 of the time with two, 4,000 of 16 KiB 0.75 with
// two to four, 2,000 of 64 KiB 0.6 with four; 64 of 4 MiB took the least
// with 15.
unsigned default_workers(const Plan& plan, std::size_t convertible) {
  const unsigned n = cores();
  if (!plan.total_bytes || convertible == 0) return n;
  // Two for each directory, and one more for every 32 KiB of the mean file.
  const std::uint64_t mean = *plan.total_bytes / convertible;
  const std::uint64_t per_directory = 2 + mean / (32 * 1024);
  if (per_directory >= n) return n;
  std::unordered_set<std::string> directories;
  bool flat = false;
  for (const PlannedFile& file : plan.files) {
    if (file.problem != NoProblem) continue;
    if (file.walked_from == NotWalked) {
      flat = true;
    } else if (directories.size() * per_directory < n) {
      directories.insert(directory_of(plan.output_of(file)));
    }
  }
  const std::uint64_t wanted = (directories.size() + (flat ? 1 : 0)) * per_directory;
  return static_cast<unsigned>(std::min<std::uint64_t>(n, std::max<std::uint64_t>(1, wanted)));
}

// What the workers count, for the summary and the status.
struct Tally {
  std::atomic<std::uint64_t> converted{0};
  std::atomic<std::uint64_t> skipped{0};
  std::atomic<std::uint64_t> failed{0};
  std::atomic<std::uint64_t> bytes_in{0};
  std::atomic<std::uint64_t> bytes_out{0};
};

// One run of the command: the files, who converts which, what is said.
class Run {
 public:
  Run(const BatchCommand& command, const BatchIo& io)
      : command_(command), io_(io), start_(std::chrono::steady_clock::now()) {}

  int go() {
    const Plan plan = make_plan(command_, io_);
    ConvertSetup setup{command_, io_, plan.inputs, counts_, {}, command_.files.preserve};
    setup.choices.make_directories = command_.output_dir.has_value();
    setup.choices.keep_existing = command_.files.no_clobber;
    setup.choices.keep_documents =
        command_.direction == Direction::from_wordstar && !command_.files.force;
    if (command_.files.dry_run) return dry_run(plan, setup);

    const bool error_is_terminal = ::isatty(io_.error_fd) == 1;
    const bool quiet = command_.quiet;
    const auto say = [&](std::string_view line) {
      write_all(io_.error_fd, "kestra: " + std::string(line) + "\n");
    };
    for (const PlannedFile& file : plan.files) {
      if (file.problem == NoProblem) continue;
      const PlanProblem& p = plan.problems[file.problem];
      (p.failure ? tally_.failed : tally_.skipped).fetch_add(1);
      if (p.failure || !quiet) say(p.message);
    }
    // The output directory and those above it, made once there is
    // something to put there.
    if (command_.output_dir && plan.convertible() > 0) {
      if (const int e = make_directories(io_.fs, *command_.output_dir); e != 0) {
        say(shown_name(*command_.output_dir, true) + ": " + system_message(e));
        return 1;
      }
    }

    const std::size_t count = plan.files.size();
    const std::size_t convertible = plan.convertible();
    const unsigned workers = std::max<unsigned>(
        1, std::min<unsigned>(command_.jobs != 0 ? command_.jobs : default_workers(plan, convertible),
                              static_cast<unsigned>(std::max<std::size_t>(1, convertible))));
    // Before any thread is made, so that every one has the signals blocked.
    TempFiles temps(workers, io_.fs);
    if (io_.handle_signals) temps.take_signals();
    const bool show_bar = !quiet && error_is_terminal;
    BatchReport report(io_.error_fd, show_bar, counts_, plan.total_bytes,
                       static_cast<unsigned>(count));
    temps.on_stop([&report](int sig) { report.stop_for_good(sig); });
    const struct StopHook {
      TempFiles& temps;
      ~StopHook() { temps.on_stop({}); }
    } hook{temps};

    setup.report = &report;
    // With cores to spare, each worker's outputs are written, and its
    // inputs read, by threads of their own.
    const bool write_behind = 2 * workers <= cores();
    const auto work = [&](std::size_t w) {
      std::optional<WriteBehind> writer;
      std::optional<ReadAhead> reader;
      if (write_behind) {
        writer.emplace();
        reader.emplace();
      }
      const Worker worker{temps.slot(w), writer ? &*writer : nullptr, reader ? &*reader : nullptr,
                          std::max(1U, static_cast<unsigned>(cores() / workers))};
      for (std::size_t i; (i = next_.fetch_add(1)) < count;) {
        const PlannedFile& file = plan.files[i];
        if (file.problem == NoProblem) {
          const FileOutcome outcome = convert_file({file.input, plan.output_of(file)}, setup, worker);
          switch (outcome.kind) {
            case FileOutcome::Kind::converted:
              tally_.converted.fetch_add(1);
              tally_.bytes_in.fetch_add(outcome.bytes_in);
              tally_.bytes_out.fetch_add(outcome.bytes_out);
              break;
            case FileOutcome::Kind::kept:
              tally_.skipped.fetch_add(1);
              if (!quiet) report.message(outcome.message);
              break;
            case FileOutcome::Kind::failed:
              if (outcome.broken_pipe && temps.takes_broken_pipe()) temps.stop_for_broken_pipe();
              tally_.failed.fetch_add(1);
              report.message(outcome.message);
              break;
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
    if (summary_wanted(count, error_is_terminal, command_.verbose, quiet)) {
      RunTotals totals;
      totals.converted = tally_.converted.load();
      totals.skipped = tally_.skipped.load();
      totals.failed = tally_.failed.load();
      totals.bytes_in = tally_.bytes_in.load();
      totals.bytes_out = tally_.bytes_out.load();
      totals.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      report.message(summary_line(totals));
    }
    return tally_.failed.load() > 0 ? 1 : 0;
  }

 private:
  // What the run would do, a line for each file on standard output.
  int dry_run(const Plan& plan, const ConvertSetup& setup) {
    std::unique_ptr<HostFile> out;
    int e = io_.fs.adopt_standard(io_.output_fd, out);
    bool refused = false;
    for (const PlannedFile& file : plan.files) {
      if (e != 0) break;
      DryRunEntry entry;
      if (file.problem != NoProblem) {
        const PlanProblem& p = plan.problems[file.problem];
        entry = {p.failure ? DryRunVerdict::refuse : DryRunVerdict::skip, file.input, p.output,
                 p.reason};
      } else {
        entry = foresee_file({file.input, plan.output_of(file)}, setup);
      }
      refused = refused || entry.verdict == DryRunVerdict::refuse;
      const std::string line = dry_run_line(entry);
      const IoResult r =
          out->write({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
      e = r.error != 0 ? r.error : r.bytes != line.size() ? ENOSPC : 0;
    }
    if (out) {
      const int closed = out->close();
      if (e == 0) e = closed;
    }
    if (e != 0) {
      write_all(io_.error_fd, "kestra: " + shown_name("-", true) + ": " + system_message(e) + "\n");
      return 1;
    }
    return refused ? 1 : 0;
  }

  const BatchCommand& command_;
  const BatchIo& io_;
  const std::chrono::steady_clock::time_point start_;
  ProgressCounts counts_;
  Tally tally_;
  std::atomic<std::size_t> next_{0};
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
  write_all(io.error_fd, "kestra: " + shown_name("-", true) + ": " + system_message(e) + "\n");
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
