#include "support/faulty_fs.h"

#include <algorithm>
#include <cerrno>

namespace kestra::test {

namespace {

class FaultyFile : public HostFile {
 public:
  FaultyFile(std::unique_ptr<HostFile> real, FaultyFs& fs) : real_(std::move(real)), fs_(fs) {}

  IoResult read(std::span<std::uint8_t> into) override {
    if (auto f = fs_.due(Call::read)) {
      const IoResult part = real_->read(into.first(std::min(f->bytes, into.size())));
      return {part.bytes, f->error};
    }
    return real_->read(into);
  }

  IoResult write(std::span<const std::uint8_t> bytes) override {
    if (auto f = fs_.due(Call::write)) {
      const IoResult part = real_->write(bytes.first(std::min(f->bytes, bytes.size())));
      fs_.written += part.bytes;
      return {part.bytes, f->error};
    }
    if (fs_.capacity && fs_.written + bytes.size() > *fs_.capacity) {
      const std::size_t room = static_cast<std::size_t>(*fs_.capacity - fs_.written);
      const IoResult part = real_->write(bytes.first(room));
      fs_.written += part.bytes;
      return {part.bytes, ENOSPC};
    }
    const IoResult r = real_->write(bytes);
    fs_.written += r.bytes;
    return r;
  }

  int truncate(std::uint64_t length) override {
    if (auto f = fs_.due(Call::truncate)) return f->error;
    return real_->truncate(length);
  }
  int status(FileStatus& out) override { return real_->status(out); }
  int sync() override {
    if (auto f = fs_.due(Call::sync)) return f->error;
    return real_->sync();
  }
  int take_access(const FileStatus& like) override {
    if (auto f = fs_.due(Call::take_access)) return f->error;
    return real_->take_access(like);
  }
  int set_modified(const FileTime& time) override {
    if (auto f = fs_.due(Call::set_modified)) return f->error;
    return real_->set_modified(time);
  }
  int rewind() override {
    if (auto f = fs_.due(Call::rewind)) return f->error;
    return real_->rewind();
  }
  int close() override {
    const int e = real_->close();
    if (auto f = fs_.due(Call::close)) return f->error;
    return e;
  }

 private:
  std::unique_ptr<HostFile> real_;
  FaultyFs& fs_;
};

}  // namespace

int FaultyFs::calls(Call call) const {
  const auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

std::optional<Fault> FaultyFs::due(Call call) {
  const int n = calls_[call]++;
  for (const Fault& f : faults_)
    if (f.call == call && n >= f.after && n < f.after + f.times) return f;
  return std::nullopt;
}

int FaultyFs::open_read(const std::string& path, std::unique_ptr<HostFile>& out) {
  if (auto f = due(Call::open_read)) return f->error;
  std::unique_ptr<HostFile> real;
  if (const int e = real_.open_read(path, real); e != 0) return e;
  out = std::make_unique<FaultyFile>(std::move(real), *this);
  return 0;
}

int FaultyFs::create(const std::string& path, std::unique_ptr<HostFile>& out) {
  if (auto f = due(Call::create)) return f->error;
  std::unique_ptr<HostFile> real;
  if (const int e = real_.create(path, real); e != 0) return e;
  out = std::make_unique<FaultyFile>(std::move(real), *this);
  return 0;
}

int FaultyFs::create_private(const std::string& path, std::unique_ptr<HostFile>& out) {
  if (auto f = due(Call::create)) return f->error;
  std::unique_ptr<HostFile> real;
  if (const int e = real_.create_private(path, real); e != 0) return e;
  out = std::make_unique<FaultyFile>(std::move(real), *this);
  return 0;
}

int FaultyFs::status(const std::string& path, bool follow, FileStatus& out) {
  if (auto f = due(Call::status)) return f->error;
  return real_.status(path, follow, out);
}

int FaultyFs::unlink(const std::string& path) {
  if (auto f = due(Call::unlink)) return f->error;
  return real_.unlink(path);
}

int FaultyFs::list(const std::string& directory, std::vector<DirEntry>& out) {
  if (auto f = due(Call::list)) return f->error;
  return real_.list(directory, out);
}

int FaultyFs::rename(const std::string& from, const std::string& to) {
  if (auto f = due(Call::rename)) return f->error;
  return real_.rename(from, to);
}

int FaultyFs::rename_new(const std::string& from, const std::string& to) {
  if (auto f = due(Call::rename_new)) return f->error;
  return real_.rename_new(from, to);
}

int FaultyFs::make_directory(const std::string& path) {
  if (auto f = due(Call::make_directory)) return f->error;
  return real_.make_directory(path);
}

int FaultyFs::create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) {
  if (auto f = due(Call::create_unnamed)) return f->error;
  std::unique_ptr<HostFile> real;
  if (const int e = real_.create_unnamed(directory, real); e != 0) return e;
  out = std::make_unique<FaultyFile>(std::move(real), *this);
  return 0;
}

int FaultyFs::adopt_standard(int fd, std::unique_ptr<HostFile>& out) {
  if (auto f = due(Call::adopt_standard)) return f->error;
  std::unique_ptr<HostFile> real;
  if (const int e = real_.adopt_standard(fd, real); e != 0) return e;
  out = std::make_unique<FaultyFile>(std::move(real), *this);
  return 0;
}

}  // namespace kestra::test
