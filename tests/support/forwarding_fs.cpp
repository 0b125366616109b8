/*
 * Turns each call on a file or a file system into a closure and gives it to the virtual pass(),
 * which by default just runs it. A decorator overrides pass() to act before, after or instead of
 * the call, and wrap() to put a file of its own round each one opened. The closures capture the
 * arguments and results of the call by reference, so pass() must run them before it returns or not
 * at all.
 */
#include "support/forwarding_fs.h"

namespace kestra::test {

IoResult ForwardingFile::read(std::span<std::uint8_t> into) {
  IoResult r;
  // pass() carries only an errno, so the byte count travels through the captured r.
  const int e = pass(Call::read, [&] { return (r = inner_->read(into)).error; });
  r.error = e;  // the hook's word, where it did not let the call through
  return r;
}

IoResult ForwardingFile::write(std::span<const std::uint8_t> bytes) {
  IoResult r;
  const int e = pass(Call::write, [&] { return (r = inner_->write(bytes)).error; });
  // The count in r stays even when the hook reports an error, so a caller still sees a partial
  // write.
  r.error = e;
  return r;
}

int ForwardingFile::truncate(std::uint64_t length) {
  return pass(Call::truncate, [&] { return inner_->truncate(length); });
}

int ForwardingFile::status(FileStatus& out) {
  return pass(Call::status, [&] { return inner_->status(out); });
}

int ForwardingFile::rewind() {
  return pass(Call::rewind, [&] { return inner_->rewind(); });
}

int ForwardingFile::sync() {
  return pass(Call::sync, [&] { return inner_->sync(); });
}

int ForwardingFile::take_access(const FileStatus& like) {
  return pass(Call::take_access, [&] { return inner_->take_access(like); });
}

int ForwardingFile::set_modified(const FileTime& time) {
  return pass(Call::set_modified, [&] { return inner_->set_modified(time); });
}

// The inner object lives on after this, until release() or the destructor. After release() no call
// may follow, as inner_ is then null.
int ForwardingFile::close() {
  return pass(Call::close, [&] { return inner_->close(); });
}

int ForwardingFile::pass(Call, const std::function<int()>& run) { return run(); }

int ForwardingFs::pass(Call, const std::function<int()>& run) { return run(); }

// Without an override the caller gets the inner file system's own file, and calls on it meet no
// hook.
std::unique_ptr<HostFile> ForwardingFs::wrap(std::unique_ptr<HostFile> file) { return file; }

// Shared by the calls that open a file. The inner file system fills a local pointer and out is set
// only on success, so a failure leaves the caller's pointer as it was. As wrap() runs inside the
// closure, it runs under whatever pass() holds, such as a lock.
int ForwardingFs::opened(Call call, std::unique_ptr<HostFile>& out,
                         const std::function<int(std::unique_ptr<HostFile>&)>& open) {
  return pass(call, [&] {
    std::unique_ptr<HostFile> file;
    const int e = open(file);
    if (e == 0) out = wrap(std::move(file));
    return e;
  });
}

int ForwardingFs::open_read(const std::string& path, std::unique_ptr<HostFile>& out) {
  return opened(Call::open_read, out, [&](auto& file) { return inner().open_read(path, file); });
}

int ForwardingFs::create(const std::string& path, std::unique_ptr<HostFile>& out) {
  return opened(Call::create, out, [&](auto& file) { return inner().create(path, file); });
}

int ForwardingFs::create_private(const std::string& path, std::unique_ptr<HostFile>& out) {
  return opened(Call::create, out, [&](auto& file) { return inner().create_private(path, file); });
}

int ForwardingFs::create_unnamed(const std::string& directory, std::unique_ptr<HostFile>& out) {
  return opened(Call::create_unnamed, out,
                [&](auto& file) { return inner().create_unnamed(directory, file); });
}

// The adopted file is wrapped too, so its reads and writes meet the decorator as those of a named
// file do.
int ForwardingFs::adopt_standard(int fd, std::unique_ptr<HostFile>& out) {
  return opened(Call::adopt_standard, out, [&](auto& file) { return inner().adopt_standard(fd, file); });
}

int ForwardingFs::status(const std::string& path, bool follow, FileStatus& out) {
  return pass(Call::status, [&] { return inner().status(path, follow, out); });
}

int ForwardingFs::unlink(const std::string& path) {
  return pass(Call::unlink, [&] { return inner().unlink(path); });
}

int ForwardingFs::list(const std::string& directory, std::vector<DirEntry>& out) {
  return pass(Call::list, [&] { return inner().list(directory, out); });
}

int ForwardingFs::rename(const std::string& from, const std::string& to) {
  return pass(Call::rename, [&] { return inner().rename(from, to); });
}

int ForwardingFs::rename_new(const std::string& from, const std::string& to) {
  return pass(Call::rename_new, [&] { return inner().rename_new(from, to); });
}

int ForwardingFs::make_directory(const std::string& path) {
  return pass(Call::make_directory, [&] { return inner().make_directory(path); });
}

}  // namespace kestra::test
