#pragma once
// A file system whose new files are written by a thread of their own, so
// the conversion goes on while the disk takes the last block. What a
// failure leaves in the file is the same as with writes made in place.
#include <memory>
#include <string>
#include <vector>

#include "platform/write_behind.h"
#include "platform/host_fs.h"

namespace kestra {

class WriteBehindFs final : public HostFs {
 public:
  WriteBehindFs(HostFs& inner, WriteBehindPace pace) : inner_(inner), writer_(pace) {}

  int open_read(const std::string& path, std::unique_ptr<HostFile>& out) override {
    return inner_.open_read(path, out);
  }
  int create(const std::string& path, std::unique_ptr<HostFile>& out) override {
    std::unique_ptr<HostFile> file;
    if (int error = inner_.create(path, file); error != 0) return error;
    out = writer_.wrap(std::move(file));
    return 0;
  }
  int create_private(const std::string& path, std::unique_ptr<HostFile>& out) override {
    std::unique_ptr<HostFile> file;
    if (int error = inner_.create_private(path, file); error != 0) return error;
    out = writer_.wrap(std::move(file));
    return 0;
  }
  int status(const std::string& path, bool follow, FileStatus& out) override {
    return inner_.status(path, follow, out);
  }
  int unlink(const std::string& path) override { return inner_.unlink(path); }
  int list(const std::string& directory, std::vector<DirEntry>& out) override {
    return inner_.list(directory, out);
  }
  int rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  int rename_new(const std::string& from, const std::string& to) override {
    return inner_.rename_new(from, to);
  }
  int make_directory(const std::string& path) override { return inner_.make_directory(path); }
  int create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) override {
    return inner_.create_unnamed(directory, out);
  }
  int adopt_standard(int fd, std::unique_ptr<HostFile>& out) override {
    return inner_.adopt_standard(fd, out);
  }

 private:
  HostFs& inner_;
  WriteBehind writer_;
};

}  // namespace kestra
