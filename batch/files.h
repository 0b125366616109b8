#pragma once
// The files of one batch conversion: the input opened as the interactive
// program opens it, and an output that takes its name only when it is
// complete, so a failure never leaves half a file and never destroys the
// file that was there.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "batch/temp_files.h"
#include "platform/host_fs.h"

namespace kestra {

// What the batch run learns about a file it reads or writes. It lives in
// the caller, so that it can still be asked once the streams are gone.
struct FileWatch {
  std::atomic<std::uint64_t>* bytes_read = nullptr;  // for the progress bar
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
  int truncate(std::uint64_t length) override;
  int status(FileStatus& out) override { return file_->status(out); }
  int close() override { return file_->close(); }

 private:
  std::unique_ptr<HostFile> file_;
  FileWatch& watch_;
  bool may_truncate_;
};

// An ordinary file by its host path (a directory, a FIFO or a device is 53
// "File not found"), or standard input for "-". Raises a Failure.
std::unique_ptr<HostFile> open_batch_input(HostFs& fs, const std::string& path, int input_fd);

// Where a conversion's bytes go.
class OutputTarget {
 public:
  // A temporary file beside `path`, after checking that `path` is an
  // ordinary file or a new name and none of `inputs`. Raises a Failure.
  static OutputTarget at_path(HostFs& fs, const std::string& path,
                              const std::vector<FileStatus>& inputs, TempFiles::Slot slot);
  // Standard output; refused when it is the input file itself.
  static OutputTarget standard_output(HostFs& fs, int fd, const FileStatus& input);

  OutputTarget(OutputTarget&&) noexcept;
  OutputTarget& operator=(OutputTarget&&) = delete;
  // Removes a temporary file that was never renamed.
  ~OutputTarget();

  // The file to write, once.
  std::unique_ptr<HostFile> take_file() { return std::move(file_); }
  // Gives the complete temporary file its name. Raises a Failure.
  void commit();

 private:
  OutputTarget() = default;

  HostFs* fs_ = nullptr;
  std::unique_ptr<HostFile> file_;
  std::string temp_path_;  // empty for standard output, or once renamed
  std::string path_;
  TempFiles::Slot slot_;
};

// A failure on a standard stream: 52 "Bad file number" for one the
// program was started without (EBADF), else as for writing.
int stream_failure_code(int error) noexcept;

// The directory part of a path ("." when it has none) and its last
// component.
std::string directory_of(const std::string& path);
std::string last_component(const std::string& path);

}  // namespace kestra
