#include "batch/convert.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "batch/cp437_reading.h"
#include "batch/files.h"
#include "batch/places.h"
#include "batch/reading.h"
#include "batch/shown.h"
#include "batch/spool.h"
#include "batch/utf8.h"
#include "platform/write_behind.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/neuter_steps.h"
#include "from_wordstar/peeked_file.h"
#include "platform/channel_places.h"
#include "platform/channels.h"
#include "platform/failure.h"
#include "platform/mark_sink.h"
#include "platform/write_all.h"
#include "to_wordstar/soften.h"

namespace kestra {
namespace {

// Measured: an input block small enough to stay in a core's own cache
// while it is converted, and output blocks large enough that the system
// takes each in few steps. Read ahead, an input block is larger, so that
// the hand-overs between the threads are fewer. None of them changes a
// byte of the output.
constexpr std::size_t InputBlockSize = 64 * 1024;
constexpr std::size_t ReadAheadBlockSize = 256 * 1024;
constexpr std::size_t OutputBlockSize = 256 * 1024;
// A job per core writes its own outputs: half the block keeps each
// worker's memory small (a job per core, 9 MiB instead of 12), and the
// system still takes each in few enough steps that the conversion's time
// is the same; a quarter of it was slower.
constexpr std::size_t OwnOutputBlockSize = 128 * 1024;

// Seals the output when a failure unwinds past it, so that the stream's
// closing in its destructor writes nothing more.
class SealOnFailure {
 public:
  explicit SealOnFailure(FileWatch& watch) : watch_(watch) {}
  ~SealOnFailure() {
    if (std::uncaught_exceptions() > exceptions_) watch_.sealed = true;
  }

 private:
  FileWatch& watch_;
  const int exceptions_ = std::uncaught_exceptions();
};

void run_core(const BatchCommand& command, InputStream& in, OutputStream& out) {
  NullSink marks;
  if (command.direction == Direction::to_wordstar) {
    SoftenOptions options;
    options.lf_ends_line = command.lf_ends_line;
    // What --utf8 spooled is code page 437: its characters beyond ASCII go
    // in WordStar's own form, which the decoding writes already.
    options.extended_characters = command.utf8;
    options.triples_written = command.utf8;
    soften_file(in, out, options, marks);
  } else {
    // A fresh state is what the interactive cycle's reset leaves.
    NeuterState state;
    reset_for_file(state);
    neuter_file(in, out, command.neuter, state, marks);
  }
}

// A line about a file that is no failure: what it was read as, what the
// classic forms lose on it, the malformed sequences met.
void note(const ConvertSetup& setup, const std::string& name, std::string_view line) {
  const std::string text = name + ": " + std::string(line);
  if (setup.report != nullptr) setup.report->message(text);
  else write_all(setup.io.error_fd, "kestra: " + text + "\n");
}

}  // namespace

std::string failure_cause(const Failure& failure) {
  if (failure.error() != 0) return system_message(failure.error());
  switch (failure.place()) {
    case place::BatchOutputIsInput:
    case place::BatchStdoutIsInput:
      return "is one of the inputs";
    case place::InputNotOrdinary:
    case place::BatchOutputNotOrdinary:
      return "not an ordinary file";
    case place::BatchOutputDangling:
      return "a symbolic link that leads nowhere";
    case place::BatchOutputIsDocument:
      return "is a WordStar document, not replaced by converted text (--force replaces it)";
    default:
      return std::string(message_text(failure.code()));
  }
}

FileOutcome convert_file(const FileJob& job, const ConvertSetup& setup, const Worker& worker) {
  const BatchCommand& command = setup.command;
  const std::string input_name = shown_name(job.input, false);
  const std::string output_name = shown_name(job.output, true);
  const std::string spool_name = shown_name(setup.io.spool_directory, false);
  const auto failed = [](std::string message) {
    return FileOutcome{FileOutcome::Kind::failed, std::move(message)};
  };
  const FileOutcome kept{FileOutcome::Kind::kept, output_name + ": kept, it exists"};
  // -n: a name that is there is not even read for.
  FileStatus there;
  if (setup.choices.keep_existing && job.output != "-" &&
      setup.io.fs.status(job.output, false, there) == 0)
    return kept;
  // Whose fault a failure is, as the work goes on; a failed read is the
  // fault of the file being read.
  std::string blame = input_name;
  FileWatch input_watch{&setup.counts.bytes};
  FileWatch spool_watch;
  FileWatch output_watch;
  // to-wordstar --utf8 into a file: the input is read as code page 437
  // while it is converted, and a problem in it takes the output back.
  Utf8Problem reading_problem;
  try {
    std::unique_ptr<HostFile> source = std::make_unique<WatchedFile>(
        open_batch_input(setup.io.fs, job.input, setup.io.input_fd), input_watch, true);
    FileStatus identity;
    if (source->status(identity) != 0) identity = FileStatus{};
    if (command.utf8 && job.output != "-") {
      // Decoded by the conversion's read-ahead thread where cores are
      // spare. A read of an ordinary file is a copy out of the system's
      // cache, which costs that thread less made just before it decodes
      // the bytes, still in its own cache, than handed over from a thread
      // of its own, block by block (measured: a sixth less processor time
      // in all); only a pipe or a device, whose reads may wait, is read on
      // a thread of its own.
      source = std::make_unique<Cp437Reading>(std::move(source), reading_problem, true,
                                              worker.writer != nullptr &&
                                                  identity.kind != FileKind::regular);
    } else if (command.utf8) {
      // Standard output cannot be taken back: the input is known to be
      // good before anything is written.
      Utf8Problem problem;
      blame = spool_name;
      // Written behind where the outputs are.
      Spool spool(setup.io.fs, setup.io.spool_directory, worker.writer != nullptr);
      std::unique_ptr<HostFile> spooled = spool_as_cp437(*source, spool, problem, true);
      if (!spooled) return failed(input_name + ": " + problem.describe());
      source = std::make_unique<WatchedFile>(std::move(spooled), spool_watch, true);
    }

    // What the file is, known before any output is made: a refusal touches
    // nothing. The classic forms read it as they always have, from a start
    // read ahead and given again.
    std::unique_ptr<ByteSource> today;
    DocumentKind kind = DocumentKind::ws4;
    if (command.direction == Direction::from_wordstar) {
      if (command.reading.utf8) {
        today = std::make_unique<ByteSource>(std::move(source));
        const ReadingChoice choice = choose_reading(command, detect(*today));
        if (choice.refusal) return failed(input_name + ": " + *choice.refusal);
        if (choice.note && !command.quiet) note(setup, input_name, *choice.note);
        kind = choice.kind;
      } else if (!command.quiet) {
        auto peeked = std::make_unique<PeekedFile>(std::move(source), DetectionPrefix);
        if (const auto warning = classic_warning(peeked->start(), peeked->whole()))
          note(setup, input_name, *warning);
        source = std::move(peeked);
      }
    }

    blame = output_name;
    OutputChoices choices = setup.choices;
    if (setup.preserve && identity.kind == FileKind::regular) choices.modified = identity.modified;
    std::optional<OutputTarget> target;
    if (job.output == "-") {
      target.emplace(OutputTarget::standard_output(setup.io.fs, setup.io.output_fd, identity));
    } else {
      const OutputCheck check =
          check_output(setup.io.fs, job.output, setup.inputs, identity, choices);
      if (check.kept) return kept;
      target.emplace(OutputTarget::at_path(setup.io.fs, job.output, check, choices, worker.temp));
    }
    // Standard output may be a file that held something before us: it is
    // never cut back.
    std::unique_ptr<HostFile> file = target->take_file();
    // A file of more than a block gets its room set aside at once: the
    // output of every command is about the size of its input.
    if (job.output != "-" && identity.kind == FileKind::regular && identity.size > OutputBlockSize)
      (void)file->reserve(identity.size);
    if (worker.writer != nullptr) file = worker.writer->wrap(std::move(file), job.output != "-");
    auto output = std::make_unique<WatchedFile>(std::move(file), output_watch, job.output != "-");

    const std::size_t output_block = worker.writer != nullptr ? OutputBlockSize : OwnOutputBlockSize;
    FileOutcome done;
    if (today) {
      OutputStream out(std::move(output), output_block, OutputForm::text);
      const SealOnFailure seal(output_watch);
      const std::string problems =
          read_for_today(*today, kind, out, command,
                         scratch_files(setup.io.fs, setup.io.spool_directory, spool_watch),
                         // Threads of its own only where cores are spare,
                         // as for writing behind.
                         worker.writer != nullptr, worker.cores);
      out.close();
      today->close();
      if (!target->commit()) return kept;
      if (!problems.empty()) note(setup, input_name, problems);
      done.bytes_in = input_watch.bytes_read;
      done.bytes_out = output_watch.bytes_written;
      return done;
    }
    const OutputForm form = command.unix_text ? OutputForm::text : OutputForm::records;
    InputStream in(std::move(source), worker.reader != nullptr ? ReadAheadBlockSize : InputBlockSize,
                   worker.reader);
    OutputStream out(std::move(output), output_block, form);
    const SealOnFailure seal(output_watch);
    run_core(command, in, out);
    out.close();
    in.close();
    if (!target->commit()) return kept;
    done.bytes_in = input_watch.bytes_read;
    done.bytes_out = output_watch.bytes_written;
    return done;
  } catch (const Failure& failure) {
    if (reading_problem.line != 0) return failed(input_name + ": " + reading_problem.describe());
    const std::string& name = input_watch.failed   ? input_name
                              : spool_watch.failed ? spool_name
                                                   : blame;
    FileOutcome outcome = failed(name + ": " + failure_cause(failure));
    outcome.broken_pipe = job.output == "-" && !input_watch.failed && !spool_watch.failed &&
                          failure.error() == EPIPE;
    return outcome;
  } catch (const std::bad_alloc&) {
    return failed(blame + ": " + system_message(ENOMEM));
  }
}

DryRunEntry foresee_file(const FileJob& job, const ConvertSetup& setup) {
  HostFs& fs = setup.io.fs;
  DryRunEntry entry{DryRunVerdict::convert, job.input, job.output, ""};
  try {
    FileStatus identity;
    if (job.input != "-") identity = check_input(fs, job.input);
    // Binary data that --utf8 would refuse, told from the file's start
    // (standard input is not read: it could not be read again).
    if (job.input != "-" && setup.command.direction == Direction::from_wordstar &&
        setup.command.reading.utf8) {
      ByteSource source(open_batch_input(fs, job.input, setup.io.input_fd));
      const ReadingChoice choice = choose_reading(setup.command, detect(source));
      if (choice.refusal) {
        entry.verdict = DryRunVerdict::refuse;
        entry.reason = *choice.refusal;
        return entry;
      }
    }
    if (job.output == "-") return entry;
    const OutputCheck check = check_output(fs, job.output, setup.inputs, identity, setup.choices);
    if (check.kept) {
      entry.verdict = DryRunVerdict::skip;
      entry.reason = "kept, it exists";
      return entry;
    }
    // A directory to hold the result, unless the run would make it.
    FileStatus directory;
    if (!check.exists && !setup.choices.make_directories) {
      const int e = fs.status(directory_of(job.output), true, directory);
      if (e != 0) fail(error::TooManyFiles, place::BatchOutputNoDirectory, e);
      if (directory.kind != FileKind::directory)
        fail(error::TooManyFiles, place::BatchOutputNoDirectory, ENOTDIR);
    }
  } catch (const Failure& failure) {
    entry.verdict = DryRunVerdict::refuse;
    entry.reason = failure_cause(failure);
  }
  return entry;
}

}  // namespace kestra
