/*
 * Decides how from-wordstar reads a file and carries the reading out. choose_reading settles the
 * kind from --as or detection and may refuse; read_for_today then turns the command's options into
 * those of the reader and runs it. Scratch files come from a factory that wraps each in a
 * WatchedScratch, so a failure on one shows on the shared FileWatch.
 */
#include "batch/reading.h"

#include "batch/places.h"
#include "from_wordstar/document_info.h"
#include "from_wordstar/utf8_reader.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {
namespace {

// A kind named with --as wins over detection; without one, what was found stands.
DocumentKind named_kind(ReadAs as, DocumentKind found) {
  switch (as) {
    case ReadAs::ws4: return DocumentKind::ws4;
    case ReadAs::ws5: return DocumentKind::ws5;
    case ReadAs::cp437: return DocumentKind::cp437_text;
    case ReadAs::utf8: return DocumentKind::utf8_text;
    case ReadAs::detected: break;
  }
  return found;
}

// A scratch file whose every failure is marked on the watch. The batch's
// own WatchedFile would hide the rewind that reading it back needs.
class WatchedScratch final : public HostFile {
 public:
  WatchedScratch(std::unique_ptr<HostFile> file, FileWatch& watch)
      : file_(std::move(file)), watch_(watch) {}
  IoResult read(std::span<std::uint8_t> into) override { return noted(file_->read(into)); }
  IoResult write(std::span<const std::uint8_t> bytes) override { return noted(file_->write(bytes)); }
  int truncate(std::uint64_t length) override { return noted(file_->truncate(length)); }
  // status() and close() pass their errors on without marking the watch, unlike the calls that
  // move data or the position.
  int status(FileStatus& out) override { return file_->status(out); }
  int rewind() override { return noted(file_->rewind()); }
  int close() override { return file_->close(); }

 private:
  // Marks the watch and hands the result back unchanged, so the caller still sees the error. The
  // mark is never cleared here.
  IoResult noted(IoResult r) {
    if (r.error != 0) watch_.failed = true;
    return r;
  }
  int noted(int error) {
    if (error != 0) watch_.failed = true;
    return error;
  }

  std::unique_ptr<HostFile> file_;
  FileWatch& watch_;
};

}  // namespace

ReadingChoice choose_reading(const BatchCommand& command, const Detection& found) {
  ReadingChoice choice;
  choice.kind = named_kind(command.reading.as, found.kind);
  // Tests the chosen kind, not the found one: binary data read with --as ws4 is not refused, even
  // without --force.
  if (choice.kind == DocumentKind::binary && !command.files.force) {
    choice.refusal = std::string(BinaryRefusal);
    return choice;
  }
  choice.note = reading_note(choice.kind, found, command.reading.codepage);
  return choice;
}

std::optional<std::string> classic_warning(std::span<const std::uint8_t> start, bool whole) {
  return classic_form_warning(detect(start, whole));
}

ScratchFactory scratch_files(HostFs& fs, const std::string& directory, FileWatch& watch) {
  // The factory holds references to all three arguments, so they must outlive it, the directory
  // string included; the watch must also outlive the files made.
  return [&fs, directory, &watch]() -> std::unique_ptr<HostFile> {
    std::unique_ptr<HostFile> file;
    if (const int e = fs.create_unnamed(directory, file); e != 0) {
      // Set before fail() raises, or whoever catches the failure would not see the mark.
      watch.failed = true;
      fail(write_failure_code(e), place::BatchNoteScratchCreate, e);
    }
    return std::make_unique<WatchedScratch>(std::move(file), watch);
  };
}

std::string read_for_today(ByteSource& source, DocumentKind kind, OutputStream& out,
                           const BatchCommand& command, ScratchFactory scratch, bool threads,
                           unsigned cores) {
  Utf8ReadOptions options;
  // --markdown wins when --modern is given too; with neither, the form is classic.
  options.form = command.reading.markdown ? TextForm::markdown
                 : command.reading.modern ? TextForm::modern
                                          : TextForm::classic;
  options.classic = command.neuter;
  options.line_ends = command.unix_text ? LineEnds::lf : LineEnds::crlf;
  options.comments = command.reading.comments;
  options.code_page = command.reading.codepage;
  ProblemTally tally;
  ReaderServices services;
  services.scratch = std::move(scratch);
  // The sink feeds the tally during the reading, so the summary is taken only after read_as_utf8
  // returns.
  services.problems = tally.sink();
  services.threads = threads;
  services.cores = cores;
  read_as_utf8(source, kind, out, options, services);
  return tally.summary();
}

}  // namespace kestra
