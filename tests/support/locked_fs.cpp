#include "support/locked_fs.h"

namespace kestra::test {
namespace {

class LockedFile final : public HostFile {
 public:
  LockedFile(std::unique_ptr<HostFile> file, std::mutex& mutex)
      : file_(std::move(file)), mutex_(mutex) {}
  ~LockedFile() override {
    const std::lock_guard lock(mutex_);
    file_.reset();
  }
  IoResult read(std::span<std::uint8_t> into) override {
    const std::lock_guard lock(mutex_);
    return file_->read(into);
  }
  IoResult write(std::span<const std::uint8_t> bytes) override {
    const std::lock_guard lock(mutex_);
    return file_->write(bytes);
  }
  int truncate(std::uint64_t length) override {
    const std::lock_guard lock(mutex_);
    return file_->truncate(length);
  }
  int status(FileStatus& out) override {
    const std::lock_guard lock(mutex_);
    return file_->status(out);
  }
  int sync() override {
    const std::lock_guard lock(mutex_);
    return file_->sync();
  }
  int take_access(const FileStatus& like) override {
    const std::lock_guard lock(mutex_);
    return file_->take_access(like);
  }
  int set_modified(const FileTime& time) override {
    const std::lock_guard lock(mutex_);
    return file_->set_modified(time);
  }
  int rewind() override {
    const std::lock_guard lock(mutex_);
    return file_->rewind();
  }
  int close() override {
    const std::lock_guard lock(mutex_);
    return file_->close();
  }

 private:
  std::unique_ptr<HostFile> file_;
  std::mutex& mutex_;
};

}  // namespace

template <typename Open>
int LockedFs::opened(std::unique_ptr<HostFile>& out, Open open) {
  const std::lock_guard lock(mutex_);
  const int e = open();
  if (e == 0) out = std::make_unique<LockedFile>(std::move(out), mutex_);
  return e;
}

int LockedFs::open_read(const std::string& path, std::unique_ptr<HostFile>& out) {
  return opened(out, [&] { return fs_.open_read(path, out); });
}

int LockedFs::create(const std::string& path, std::unique_ptr<HostFile>& out) {
  return opened(out, [&] { return fs_.create(path, out); });
}

int LockedFs::create_private(const std::string& path, std::unique_ptr<HostFile>& out) {
  return opened(out, [&] { return fs_.create_private(path, out); });
}

int LockedFs::create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) {
  return opened(out, [&] { return fs_.create_unnamed(directory, out); });
}

int LockedFs::adopt_standard(int fd, std::unique_ptr<HostFile>& out) {
  return opened(out, [&] { return fs_.adopt_standard(fd, out); });
}

int LockedFs::status(const std::string& path, bool follow, FileStatus& out) {
  const std::lock_guard lock(mutex_);
  return fs_.status(path, follow, out);
}

int LockedFs::unlink(const std::string& path) {
  const std::lock_guard lock(mutex_);
  return fs_.unlink(path);
}

int LockedFs::list(const std::string& directory, std::vector<DirEntry>& out) {
  const std::lock_guard lock(mutex_);
  return fs_.list(directory, out);
}

int LockedFs::rename(const std::string& from, const std::string& to) {
  const std::lock_guard lock(mutex_);
  return fs_.rename(from, to);
}

int LockedFs::rename_new(const std::string& from, const std::string& to) {
  const std::lock_guard lock(mutex_);
  return fs_.rename_new(from, to);
}

int LockedFs::make_directory(const std::string& path) {
  const std::lock_guard lock(mutex_);
  return fs_.make_directory(path);
}

}  // namespace kestra::test
