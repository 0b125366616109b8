#include "platform/host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/write_all.h"

namespace kestra {

namespace {

FileStatus from_stat(const struct stat& st) {
  FileStatus s;
  if (S_ISREG(st.st_mode)) s.kind = FileKind::regular;
  else if (S_ISDIR(st.st_mode)) s.kind = FileKind::directory;
  else if (S_ISLNK(st.st_mode)) s.kind = FileKind::symlink;
  else s.kind = FileKind::other;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  s.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  s.owner = static_cast<std::uint32_t>(st.st_uid);
  s.group = static_cast<std::uint32_t>(st.st_gid);
  s.modified.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  s.modified.nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  return s;
}

class PosixFile : public HostFile {
 public:
  PosixFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~PosixFile() override {
    if (fd_ >= 0 && owned_) ::close(fd_);
  }

  IoResult read(std::span<std::uint8_t> into) override {
    IoResult r;
    while (r.bytes < into.size()) {
      const ssize_t n = ::read(fd_, into.data() + r.bytes, into.size() - r.bytes);
      if (n > 0) {
        r.bytes += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        r.error = errno;
        break;
      }
    }
    return r;
  }

  IoResult write(std::span<const std::uint8_t> bytes) override { return write_all(fd_, bytes); }

  int truncate(std::uint64_t length) override {
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 ? 0 : errno;
  }

  int status(FileStatus& out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    out = from_stat(st);
    return 0;
  }

  int rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0 ? 0 : errno; }

  int sync() override {
    int rc;
    do rc = ::fdatasync(fd_);
    while (rc != 0 && errno == EINTR);
    // A pipe or a device has nothing to make safe.
    return rc == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
  }

  int take_access(const FileStatus& like) override {
    // The owner first: a change of owner clears the set-id bits.
    const uid_t owner = ::geteuid() == 0 ? static_cast<uid_t>(like.owner) : static_cast<uid_t>(-1);
    if (::fchown(fd_, owner, static_cast<gid_t>(like.group)) != 0 && owner != static_cast<uid_t>(-1))
      (void)::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(like.group));
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    mode_t mode = static_cast<mode_t>(like.mode & 0777);
    // Another group than the replaced file's must not get its access.
    if (st.st_gid != static_cast<gid_t>(like.group)) mode &= ~static_cast<mode_t>(070);
    return ::fchmod(fd_, mode) == 0 ? 0 : errno;
  }

  int set_modified(const FileTime& time) override {
    // The access time is left as it is.
    const struct timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)}};
    return ::futimens(fd_, times) == 0 ? 0 : errno;
  }

  int close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd < 0) return 0;
    // A descriptor that stays open is closed in a copy: a file system that
    // writes at the close (NFS) reports there what did not reach it.
    if (!owned_ && (fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) return 0;
    // Linux releases the descriptor even when close reports an error, so it
    // is never retried.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
  bool owned_;
};

}  // namespace

int PosixFs::open_read(const std::string& path, std::unique_ptr<HostFile>& out) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  // O_NONBLOCK only kept a FIFO from blocking the open; reads of an ordinary
  // file never block anyway, but a later reader should see a plain file.
  // Of the flags F_SETFL can change, the open set no other: they are
  // cleared without asking for them first.
  ::fcntl(fd, F_SETFL, 0);
  out = std::make_unique<PosixFile>(fd, true);
  return 0;
}

int PosixFs::create(const std::string& path, std::unique_ptr<HostFile>& out) {
  int fd;
  do {
    fd = ::open(path.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  out = std::make_unique<PosixFile>(fd, true);
  return 0;
}

int PosixFs::create_private(const std::string& path, std::unique_ptr<HostFile>& out) {
  int fd;
  do {
    fd = ::open(path.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  out = std::make_unique<PosixFile>(fd, true);
  return 0;
}

int PosixFs::status(const std::string& path, bool follow, FileStatus& out) {
  struct stat st;
  const int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return errno;
  out = from_stat(st);
  return 0;
}

int PosixFs::unlink(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int PosixFs::list(const std::string& directory, std::vector<DirEntry>& out) {
  out.clear();
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return errno;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) {
      error = errno;
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out.push_back(DirEntry{e->d_name});
  }
  ::closedir(dir);
  return error;
}

int PosixFs::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixFs::rename_new(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot rename so: a second name made only where
  // none is, then the first removed.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  (void)::unlink(from.c_str());
  return 0;
}

int PosixFs::make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  const int e = errno;
  struct stat st;
  if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return e;
}

int PosixFs::create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) {
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = directory + "/kestra-spool-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return errno;
  out = std::make_unique<PosixFile>(fd, true);
  return 0;
}

int PosixFs::adopt_standard(int fd, std::unique_ptr<HostFile>& out) {
  if (streams_.was_closed(fd)) return EBADF;
  out = std::make_unique<PosixFile>(fd, false);
  return 0;
}

std::unique_ptr<HostFile> PosixFs::adopt(int fd, bool owned) {
  return std::make_unique<PosixFile>(fd, owned);
}

}  // namespace kestra
