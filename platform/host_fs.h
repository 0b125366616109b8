#pragma once
// Every call the program makes to the host's file system, behind an
// interface so that tests can make any of them fail with any errno. Every
// call reports failure by its errno value (0 = success) and never throws;
// the channels turn errno values into failure codes.
#include <memory>
#include <string>
#include <vector>

#include "platform/host_file.h"
#include "platform/standard_streams.h"

namespace kestra {

struct DirEntry {
  std::string name;
};

// The file system.
class HostFs {
 public:
  virtual ~HostFs() = default;
  // Opens an existing file for reading. Never blocks on a FIFO or a device
  // and never makes a terminal the controlling one.
  virtual int open_read(const std::string& path, std::unique_ptr<HostFile>& out) = 0;
  // Creates a new file for writing; fails with EEXIST if the name exists,
  // and never follows a symbolic link.
  virtual int create(const std::string& path, std::unique_ptr<HostFile>& out) = 0;
  // The same for a file that no one but its owner may touch (0600) until
  // it is given its access.
  virtual int create_private(const std::string& path, std::unique_ptr<HostFile>& out) = 0;
  // The status of a name; `follow` follows a final symbolic link.
  virtual int status(const std::string& path, bool follow, FileStatus& out) = 0;
  virtual int unlink(const std::string& path) = 0;
  // The names in a directory, "." and ".." left out, in the host's order.
  virtual int list(const std::string& directory, std::vector<DirEntry>& out) = 0;
  // Gives `from` the name `to`, in one step: whatever had that name is
  // replaced, and a symbolic link named `to` is replaced, not followed.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // The same, but only while nothing has the name `to`: EEXIST when
  // something does, and then both names stay as they were.
  virtual int rename_new(const std::string& from, const std::string& to) = 0;
  // Makes the directory `path` (its parent must be there), open to all as
  // far as the umask lets it. A directory already there is no failure;
  // anything else by that name is EEXIST.
  virtual int make_directory(const std::string& path) = 0;
  // A new file without a name in `directory`, for reading and writing; it
  // vanishes when it is closed, whatever ends the program.
  virtual int create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) = 0;
  // A new file for writing in `directory`, open to all as far as the
  // umask lets it, that has no name until it is given one whole
  // (HostFile::take_name): a failure or a stop leaves nothing behind, and
  // the directory changes once, where a temporary name and a rename change
  // it twice. EOPNOTSUPP where the file system cannot make one.
  virtual int create_nameless(const std::string& directory, std::unique_ptr<HostFile>& out) {
    (void)directory;
    (void)out;
    return EOPNOTSUPP;
  }
  // One of the standard streams the program was given (0, 1 or 2) as a
  // file; its close() leaves the stream open.
  virtual int adopt_standard(int fd, std::unique_ptr<HostFile>& out) = 0;
};

// The real file system, through POSIX calls.
class PosixFs : public HostFs {
 public:
  PosixFs() = default;
  // A standard stream the program was started without is EBADF to
  // adopt_standard, whatever took its number since.
  explicit PosixFs(const StandardStreams& streams) : streams_(streams) {}

  int open_read(const std::string& path, std::unique_ptr<HostFile>& out) override;
  int create(const std::string& path, std::unique_ptr<HostFile>& out) override;
  int create_private(const std::string& path, std::unique_ptr<HostFile>& out) override;
  int status(const std::string& path, bool follow, FileStatus& out) override;
  int unlink(const std::string& path) override;
  int list(const std::string& directory, std::vector<DirEntry>& out) override;
  int rename(const std::string& from, const std::string& to) override;
  int rename_new(const std::string& from, const std::string& to) override;
  int make_directory(const std::string& path) override;
  int create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) override;
  int create_nameless(const std::string& directory, std::unique_ptr<HostFile>& out) override;
  int adopt_standard(int fd, std::unique_ptr<HostFile>& out) override;

  // A HostFile over a descriptor that is already open (a pipe of the
  // program's own); it owns the descriptor unless `owned` is false, in
  // which case close() leaves it open.
  static std::unique_ptr<HostFile> adopt(int fd, bool owned = true);

 private:
  StandardStreams streams_;
};

}  // namespace kestra
