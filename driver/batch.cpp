/*
 * Runs kestra's command line: help and usage errors are answered at once, while a good command
 * becomes a list of jobs, one per input, for a pool of threads. The list is complete before the
 * first thread starts and is not changed after; from then on the workers meet only in atomics, the
 * report and what convert_file shares. One file's failure is reported and remembered in the exit
 * status, and the rest go on.
 */
#include "driver/batch.h"

#include <sched.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "driver/batch_command.h"
#include "driver/batch_convert.h"
#include "driver/batch_files.h"
#include "driver/batch_report.h"
#include "driver/batch_temp_files.h"
#include "driver/batch_writer.h"
#include "platform/failure.h"

namespace kestra {
namespace {

// A short write goes on with what is left and an interrupted one is tried again. Any other error,
// or a write of nothing, ends the loop with the rest unsaid, and the caller is not told.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Counts the processors this process may run on, not those of the machine: pinned to 2 of 16 it
// gives 2. The fallback may answer 0 for unknown, hence the floor of 1.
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
    // The bytes to be read, for the report. Standard input that is not a regular file, such as a
    // pipe, has no size to add, so the total becomes unknown.
    std::optional<std::uint64_t> total = 0;
    for (const FileJob& job : jobs_) {
      FileStatus status;
      const bool known = job.input == "-"
                             ? PosixFs::adopt(io_.input_fd, false)->status(status) == 0
                             : io_.fs.status(job.input, true, status) == 0;
      if (known && status.kind == FileKind::regular) *total += status.size;
      else if (job.input == "-") total.reset();
    }
    const bool show_bar = !command_.quiet && ::isatty(io_.error_fd) == 1;
    BatchReport report(io_.error_fd, show_bar, counts_, total,
                       static_cast<unsigned>(jobs_.size()));
    for (const std::string& line : refusals_) report.message(line);

    // Three files on eight cores make three workers; with --jobs 2 they make two. A jobs value of
    // 0 means one per core.
    const unsigned workers = std::max<unsigned>(
        1, std::min<unsigned>(command_.jobs != 0 ? command_.jobs : cores(),
                              static_cast<unsigned>(jobs_.size())));
    // One slot per worker, and the handlers go in before any other thread starts.
    TempFiles temps(workers);
    if (io_.handle_signals) temps.install_handlers();
    const ConvertSetup setup{command_, io_, inputs_, counts_};
    // With cores to spare, each worker's outputs are written by a thread of
    // their own.
    const bool write_behind = 2 * workers <= cores();
    const auto work = [&](std::size_t w) {
      std::optional<WriteBehind> writer;
      // Four workers on eight cores get a writer each, as 2 * 4 <= 8; five get none and pass a
      // null pointer. A worker keeps its writer for all the files it takes.
      if (write_behind) writer.emplace();
      const Worker worker{temps.slot(w), writer ? &*writer : nullptr};
      // fetch_add gives each index to one worker only, so no file is converted twice and a long
      // one does not hold up the others. Each worker stops at its first index past the end.
      for (std::size_t i; (i = next_.fetch_add(1)) < jobs_.size();) {
        if (!skip_[i]) {
          if (const auto problem = convert_file(jobs_[i], setup, worker)) {
            report.message(*problem);
            failed_.store(true);
          }
        }
        // Skipped and failed files count too, so the count reaches the number of jobs given to the
        // report. Relaxed is enough, as no other data hangs on its order.
        counts_.files_done.fetch_add(1, std::memory_order_relaxed);
      }
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is worker 0; even if no thread can be started, it
    // converts every file by itself.
    for (std::size_t w = 1; w < workers; ++w) {
      try {
        threads.emplace_back(work, w);
      } catch (const std::system_error&) {
        break;  // the workers there are share the files
      }
    }
    work(0);
    // The threads use locals of this function by reference, so they must end before it returns,
    // and before the final reading of failed_.
    for (std::thread& t : threads) t.join();
    report.finish();
    return failed_.load() || !refusals_.empty() ? 1 : 0;
  }

 private:
  // The pairs of files; false when nothing can be converted at all.
  bool plan() {
    // Without an output directory the command must hold two paths, input then output; inputs_
    // stays empty.
    const std::vector<std::string>& paths = command_.paths;
    if (!command_.output_dir) {
      jobs_.push_back({paths[0], paths[1]});
      skip_.push_back(false);
      return true;
    }
    const std::string& dir = *command_.output_dir;
    FileStatus status;
    // Said directly to the descriptor, since the report does not exist yet. A path that is there
    // but is no directory gets the same message.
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
      // An input whose status cannot be had is left out, so inputs_ may be shorter than jobs_ and
      // must not be indexed alongside it.
      if (io_.fs.status(input, true, id) == 0) inputs_.push_back(id);
      FileJob job{input, join_path(dir, last_component(input))};
      // With a/X.WS and b/X.WS both going to out/X.WS, the second emplace changes nothing and
      // returns the first entry, which lets the refusal name a/X.WS. The second job stays in the
      // list, marked to be skipped.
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
  // Runs parallel to jobs_. Its bits share words, so workers may only read it.
  std::vector<bool> skip_;
  std::vector<FileStatus> inputs_;
  std::vector<std::string> refusals_;
  ProgressCounts counts_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
};

}  // namespace

// The text is a literal, so the view stays valid. Its exit statuses are the ones go() and
// run_batch return.
std::string_view batch_help() {
  return "usage: kestra\n"
         "       kestra to-wordstar [--lf] [--utf8] INPUT OUTPUT\n"
         "       kestra from-wordstar [--strip-soft-returns] [--strip-dot-commands]\n"
         "                            [--identify-codes] [--unix] INPUT OUTPUT\n"
         "       kestra to-wordstar|from-wordstar [flags] [--jobs N] --output-dir DIR FILE...\n"
         "       kestra --help | --version\n"
         "\n"
         "With no arguments, kestra is the interactive converter between plain DOS\n"
         "text files and WordStar documents, on an 80 x 25 text screen. With a\n"
         "command it converts files from the command line and writes exactly the\n"
         "bytes that the interactive program writes for the same file and answers.\n"
         "\n"
         "Commands:\n"
         "  to-wordstar     plain text to a WordStar document (menu choice O)\n"
         "  from-wordstar   a WordStar document to plain text (menu choice W)\n"
         "\n"
         "INPUT and OUTPUT are paths; - is standard input or standard output. INPUT\n"
         "must be an ordinary file. OUTPUT, if it exists, must be an ordinary file\n"
         "other than the input; it is replaced only once the conversion is complete.\n"
         "\n"
         "from-wordstar flags, the answers to the program's three questions (without\n"
         "a flag the answer is H, R and S):\n"
         "  --strip-soft-returns   S: join the lines of a paragraph (else H: hard)\n"
         "  --strip-dot-commands   S: drop print-control dot lines (else R: retain)\n"
         "  --identify-codes       I: show control codes as <<^B>> (else S: strip)\n"
         "  --unix                 LF line ends; the output ends with its last line\n"
         "                         (no end-marker line, no 0x1A, no 128-byte fill)\n"
         "\n"
         "to-wordstar flags:\n"
         "  --lf                   a lone LF also ends a line, as CR LF does\n"
         "  --utf8                 the input is UTF-8; it is written in code page 437,\n"
         "                         and a character that code page 437 lacks is an\n"
         "                         error (nothing is written)\n"
         "\n"
         "Options:\n"
         "  --output-dir DIR       convert each FILE to DIR/its name, several at once\n"
         "  --jobs N               convert at most N files at once (default: one per core)\n"
         "  --quiet                no progress bar on the terminal\n"
         "  --                     what follows are file names\n"
         "\n"
         "A file that cannot be read or written is named on standard error and the\n"
         "other files go on. Exit status: 0 all converted, 1 a file failed, 2 bad usage.\n";
}

// Help goes to the output and ends with 0, a usage error to the error descriptor with 2. A further
// alternative in ParsedCommand needs its own branch here, or std::get throws.
int run_batch(const std::vector<std::string>& args, const BatchIo& io) {
  const ParsedCommand parsed = parse_command(args);
  if (std::holds_alternative<HelpRequest>(parsed)) {
    write_all(io.output_fd, batch_help());
    return 0;
  }
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    write_all(io.error_fd, "kestra: " + usage->problem + "\n" + std::string(batch_usage()));
    return 2;
  }
  return Run(std::get<BatchCommand>(parsed), io).go();
}

// The allocator is set first, before the conversions take their blocks: those below 4 MiB then
// come from the heap instead of a mapping each.
int run_batch(int argc, char** argv) {
#if defined(__GLIBC__)
  // Every file takes its blocks and gives them back: keep them in the
  // process, where the next file finds them without the page faults of
  // memory fresh from the system.
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  PosixFs fs;
  BatchIo io{fs};
  // This form owns the process, so it asks for the signal handlers; a caller of the other form
  // decides for itself.
  io.handle_signals = true;
  return run_batch(args, io);
}

}  // namespace kestra
