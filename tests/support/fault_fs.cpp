/*
 * Opens files on the real file system and hands them out wrapped, so that each read and write
 * first looks at the error fields of the FaultFs. A file keeps a reference to the FaultFs that
 * opened it: a test can set or clear an error while files are open, and the FaultFs must outlive
 * them.
 */
#include "support/fault_fs.h"

#include <algorithm>

namespace kestra::test {
namespace {

class FaultFile final : public HostFile {
 public:
  FaultFile(std::unique_ptr<HostFile> real, FaultFs& fs) : real_(std::move(real)), fs_(fs) {}

  IoResult read(std::span<std::uint8_t> into) override {
    if (fs_.read_error != 0) return IoResult{0, fs_.read_error};
    return real_->read(into);
  }
  IoResult write(std::span<const std::uint8_t> bytes) override {
    if (fs_.write_error == 0) return real_->write(bytes);
    // The budget counts down only while write_error is set. With 10 left, a write of 16 passes 10
    // bytes on and reports the error, while a write of exactly 10 succeeds.
    const std::size_t allowed = std::min(bytes.size(), fs_.write_budget);
    IoResult done = real_->write(bytes.first(allowed));
    fs_.write_budget -= done.bytes;
    if (done.error == 0 && allowed < bytes.size()) done.error = fs_.write_error;
    return done;
  }
  int truncate(std::uint64_t length) override { return real_->truncate(length); }
  int status(FileStatus& out) override { return real_->status(out); }
  int close() override { return real_->close(); }

 private:
  std::unique_ptr<HostFile> real_;
  FaultFs& fs_;
};

}  // namespace

int FaultFs::open_read(const std::string& path, std::unique_ptr<HostFile>& out) {
  if (open_read_error != 0) return open_read_error;
  std::unique_ptr<HostFile> file;
  if (int e = real_.open_read(path, file); e != 0) return e;
  out = std::make_unique<FaultFile>(std::move(file), *this);
  return 0;
}

int FaultFs::create(const std::string& path, std::unique_ptr<HostFile>& out) {
  if (create_error != 0) return create_error;
  std::unique_ptr<HostFile> file;
  if (int e = real_.create(path, file); e != 0) return e;
  out = std::make_unique<FaultFile>(std::move(file), *this);
  return 0;
}

}  // namespace kestra::test
