#pragma once
// The files of one batch conversion: the input opened as the interactive
// program opens it, and an output that takes its name only when it is
// complete, so a failure never leaves half a file and never destroys the
// file that was there.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/temp_files.h"
#include "platform/host_fs.h"

namespace kestra {

// What the batch run learns about a file it reads or writes. It lives in
// the caller, so that it can still be asked once the streams are gone.
struct FileWatch {
  std::atomic<std::uint64_t>* progress = nullptr;  // bytes read, for the progress bar
  std::uint64_t bytes_read = 0;                    // for the summary
  std::uint64_t bytes_written = 0;
  bool failed = false;
  // Set: every further write fails and moves nothing. After a failure
  // elsewhere, the stream's own close must not add to standard output.
  bool sealed = false;
};

// A host file seen through the batch run. It may refuse to cut the file:
// what standard output held before us is not ours.
class WatchedFile final : public HostFile {
 public:
  WatchedFile(std::unique_ptr<HostFile> file, FileWatch& watch, bool may_truncate);
  IoResult read(std::span<std::uint8_t> into) override;
  IoResult write(std::span<const std::uint8_t> bytes) override;
  IoResult write_block(OutputBlock& block, std::size_t size) override;
  int truncate(std::uint64_t length) override;
  int status(FileStatus& out) override { return file_->status(out); }
  int close() override { return file_->close(); }

 private:
  std::unique_ptr<HostFile> file_;
  FileWatch& watch_;
  bool may_truncate_;
};

// The inputs of a run by device and inode, so that no output replaces
// one of them whatever its spelling; looked up in a time that grows
// slowly with their number.
class InputSet {
 public:
  void add(const FileStatus& file) { ids_.push_back({file.device, file.inode}); }
  // Once every input is added, before the first lookup.
  void seal();
  bool holds(const FileStatus& file) const;

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ids_;
};

// The status of an input by its host path, which must be an ordinary file
// (a directory is EISDIR, a FIFO or a device no ordinary file). Raises a
// Failure.
FileStatus check_input(HostFs& fs, const std::string& path);

// That file opened, or standard input for "-". Raises a Failure.
std::unique_ptr<HostFile> open_batch_input(HostFs& fs, const std::string& path, int input_fd);

// What the run may do with an output's path.
struct OutputChoices {
  // Under --output-dir: the directories on the way are made as needed.
  bool make_directories = false;
  // -n: a name that exists is kept, whatever it is.
  bool keep_existing = false;
  // -p: the result gets this modification time.
  std::optional<FileTime> modified;
  // from-wordstar without --force: a WordStar document is never replaced
  // by converted text (two inputs typed as if the command printed them).
  bool keep_documents = false;
};

// What stands at an output's path.
struct OutputCheck {
  bool exists = false;  // and is an ordinary file the result may replace
  bool kept = false;    // exists, and -n keeps it
  FileStatus replaced;  // the name itself (a link, not its target)
};

// Whether the result may take `path`: a new name, or an ordinary file (or
// a link to one) that is none of `inputs` nor `own`, and no WordStar
// document when the choices keep them (judged by its first bytes). Raises
// a Failure for anything else.
OutputCheck check_output(HostFs& fs, const std::string& path, const InputSet& inputs,
                         const FileStatus& own, const OutputChoices& choices);

// Makes `directory` and every missing directory above it; 0 or the errno
// of the first that could not be made (ENOTDIR where a file is in the
// way).
int make_directories(HostFs& fs, const std::string& directory);

// Where a conversion's bytes go.
class OutputTarget {
 public:
  // A temporary file beside `path`, whose check_output() gave `check`.
  // Raises a Failure.
  static OutputTarget at_path(HostFs& fs, const std::string& path, const OutputCheck& check,
                              const OutputChoices& choices, TempFiles::Slot slot);
  // Standard output; refused when it is the input file itself.
  static OutputTarget standard_output(HostFs& fs, int fd, const FileStatus& input);

  OutputTarget(OutputTarget&&) noexcept;
  OutputTarget& operator=(OutputTarget&&) = delete;
  // Removes a temporary file that was never renamed.
  ~OutputTarget();

  // The file to write, once.
  std::unique_ptr<HostFile> take_file() { return std::move(file_); }
  // Gives the complete temporary file its name; false when -n keeps a
  // file that took the name meanwhile (the result is then removed).
  // Raises a Failure.
  bool commit();

 private:
  OutputTarget() = default;

  HostFs* fs_ = nullptr;
  std::unique_ptr<HostFile> file_;
  std::string temp_path_;  // empty for standard output, or once renamed
  std::string path_;
  bool keep_existing_ = false;
  TempFiles::Slot slot_;
};

// A failure on a standard stream: 52 "Bad file number" for one the
// program was started without (EBADF), else as for writing.
int stream_failure_code(int error) noexcept;

// Raises the failure of a standard stream.
[[noreturn]] void fail_stream(int error, int place);

// The directory part of a path ("." when it has none) and its last
// component.
std::string directory_of(const std::string& path);
std::string last_component(const std::string& path);

}  // namespace kestra
