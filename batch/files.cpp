#include "batch/files.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>

#include "batch/places.h"
#include "from_wordstar/detect.h"
#include "platform/channel_places.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {
namespace {

std::string temp_name(const std::string& directory) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = directory == "." ? std::string() : directory + "/";
  name += ".kestra-";
  for (int i = 0; i < 12; ++i) name.push_back(Digits[random() % 36]);
  return name;
}

// Whether the file at `path` is a WordStar document, by what detection
// finds in its first bytes: a release 5+ header, or a 3.x/4.x document
// with the signs of bit 7 (soft returns, flagged word ends, soft spaces)
// that converted text never holds. Dot-command lines alone are no such
// sign: converted text keeps them, and it is replaced when converted
// again. One that cannot be read is not judged.
bool is_wordstar_document(HostFs& fs, const std::string& path) {
  std::unique_ptr<HostFile> file;
  if (fs.open_read(path, file) != 0) return false;
  std::vector<std::uint8_t> start(DetectionPrefix);
  const IoResult r = file->read(start);
  (void)file->close();
  if (r.error != 0) return false;
  const Detection found = detect(std::span(start).first(r.bytes), r.bytes < start.size());
  if (found.kind == DocumentKind::ws5) return true;
  const Signs& signs = found.signs;
  return found.kind == DocumentKind::ws4 &&
         signs.soft_returns + signs.word_ends + signs.soft_spaces > 0;
}

// A failure to look up or open an input. A file we may not read is 75
// "Path/File Access Error": the interactive program's 70 "Disk Write
// Protect" would name a cause that is not there.
int input_failure_code(int error) noexcept {
  if (error == EACCES || error == EPERM) return error::PathFileAccessError;
  return open_input_failure_code(error);
}

// The temporary file of a result: once its data are complete, and before
// it is closed and takes the name, it is given the replaced file's access
// and its data are made safe, so that a crash right after the rename
// cannot leave a short file where a good one stood; and under -p it gets
// its input's time, after the last write, which would change it again.
class FinishingFile final : public HostFile {
 public:
  FinishingFile(std::unique_ptr<HostFile> file, std::optional<FileStatus> replaced,
                std::optional<FileTime> modified)
      : file_(std::move(file)), replaced_(std::move(replaced)), modified_(modified) {}
  IoResult read(std::span<std::uint8_t> into) override { return file_->read(into); }
  IoResult write(std::span<const std::uint8_t> bytes) override { return file_->write(bytes); }
  int truncate(std::uint64_t length) override { return file_->truncate(length); }
  int status(FileStatus& out) override { return file_->status(out); }
  int reserve(std::uint64_t size) override { return file_->reserve(size); }
  int close() override {
    // Access as far as the user may have it; what cannot be kept stays
    // closed to others, which is no reason to fail.
    if (replaced_) (void)file_->take_access(*replaced_);
    int e = modified_ ? file_->set_modified(*modified_) : 0;
    if (e == 0 && replaced_) e = file_->sync();
    if (e != 0) {
      (void)file_->close();
      return e;
    }
    return file_->close();
  }

 private:
  std::unique_ptr<HostFile> file_;
  const std::optional<FileStatus> replaced_;
  const std::optional<FileTime> modified_;
};

// The file of a new name, made without one: closed by the stream, it
// stays open until the target names it, for the name is given through the
// open file.
class NamelessFile final : public HostFile {
 public:
  explicit NamelessFile(std::shared_ptr<HostFile> file) : file_(std::move(file)) {}
  IoResult read(std::span<std::uint8_t> into) override { return file_->read(into); }
  IoResult write(std::span<const std::uint8_t> bytes) override { return file_->write(bytes); }
  int truncate(std::uint64_t length) override { return file_->truncate(length); }
  int status(FileStatus& out) override { return file_->status(out); }
  int sync() override { return file_->sync(); }
  int take_access(const FileStatus& like) override { return file_->take_access(like); }
  int set_modified(const FileTime& time) override { return file_->set_modified(time); }
  int reserve(std::uint64_t size) override { return file_->reserve(size); }
  int close() override { return 0; }

 private:
  std::shared_ptr<HostFile> file_;
};

}  // namespace

WatchedFile::WatchedFile(std::unique_ptr<HostFile> file, FileWatch& watch, bool may_truncate)
    : file_(std::move(file)), watch_(watch), may_truncate_(may_truncate) {}

IoResult WatchedFile::read(std::span<std::uint8_t> into) {
  const IoResult r = file_->read(into);
  if (watch_.progress != nullptr) watch_.progress->fetch_add(r.bytes, std::memory_order_relaxed);
  watch_.bytes_read += r.bytes;
  if (r.error != 0) watch_.failed = true;
  return r;
}

IoResult WatchedFile::write(std::span<const std::uint8_t> bytes) {
  if (watch_.sealed) return {0, EIO};
  const IoResult r = file_->write(bytes);
  watch_.bytes_written += r.bytes;
  if (r.error != 0 || r.bytes != bytes.size()) watch_.failed = true;
  return r;
}

// Passed on whole, so that a file written behind takes the buffer itself.
IoResult WatchedFile::write_block(OutputBlock& block, std::size_t size) {
  if (watch_.sealed) return {0, EIO};
  const IoResult r = file_->write_block(block, size);
  watch_.bytes_written += r.bytes;
  if (r.error != 0 || r.bytes != size) watch_.failed = true;
  return r;
}

int WatchedFile::truncate(std::uint64_t length) {
  return may_truncate_ ? file_->truncate(length) : EINVAL;
}

int stream_failure_code(int error) noexcept {
  return error == EBADF ? error::BadFileNumber : write_failure_code(error);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string last_component(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void fail_stream(int error, int place) { fail(stream_failure_code(error), place, error); }

void InputSet::seal() {
  std::sort(ids_.begin(), ids_.end());
  ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
}

bool InputSet::holds(const FileStatus& file) const {
  return std::binary_search(ids_.begin(), ids_.end(), std::pair{file.device, file.inode});
}

FileStatus check_input(HostFs& fs, const std::string& path) {
  FileStatus named;
  if (const int e = fs.status(path, true, named); e != 0)
    fail(input_failure_code(e), place::InputStatus, e);
  if (named.kind == FileKind::directory)
    fail(error::FileNotFound, place::InputNotOrdinary, EISDIR);
  if (named.kind != FileKind::regular) fail(error::FileNotFound, place::InputNotOrdinary);
  return named;
}

std::unique_ptr<HostFile> open_batch_input(HostFs& fs, const std::string& path, int input_fd) {
  if (path == "-") {
    std::unique_ptr<HostFile> file;
    if (const int e = fs.adopt_standard(input_fd, file); e != 0) fail_stream(e, place::InputOpen);
    return file;
  }
  // The steps of the interactive open once the name is found: only an
  // ordinary file, checked before the open (which never blocks on a FIFO)
  // and again on what was opened.
  const FileStatus named = check_input(fs, path);
  std::unique_ptr<HostFile> file;
  if (const int e = fs.open_read(path, file); e != 0)
    fail(input_failure_code(e), place::InputOpen, e);
  FileStatus opened;
  if (const int e = file->status(opened); e != 0)
    fail(read_failure_code(e), place::InputStatus, e);
  if (opened.kind != FileKind::regular || !opened.same_file(named))
    fail(error::FileNotFound, place::InputNotOrdinary);
  return file;
}

OutputCheck check_output(HostFs& fs, const std::string& path, const InputSet& inputs,
                         const FileStatus& own, const OutputChoices& choices) {
  OutputCheck check;
  FileStatus named;
  if (last_component(path).empty()) {
    // "DIR/": a name that can only be a directory.
    const int e = fs.status(path, true, named);
    const int why = e != 0 ? e : named.kind == FileKind::directory ? EISDIR : ENOTDIR;
    fail(error::TooManyFiles, place::BatchOutputNoName, why);
  }
  if (const int e = fs.status(path, false, named); e == 0) {
    check.replaced = named;
    if (choices.keep_existing) {
      check.kept = true;
      return check;
    }
    FileStatus target = named;
    // A link is judged by what it leads to, as the interactive program
    // judges it; the rename then replaces the link, not its target.
    if (named.kind == FileKind::symlink && fs.status(path, true, target) != 0)
      fail(error::TooManyFiles, place::BatchOutputDangling);
    if (target.kind == FileKind::directory)
      fail(error::TooManyFiles, place::BatchOutputNotOrdinary, EISDIR);
    if (target.kind != FileKind::regular)
      fail(error::TooManyFiles, place::BatchOutputNotOrdinary);
    const auto is_input = [&](const FileStatus& f) { return inputs.holds(f) || own.same_file(f); };
    if (is_input(target) || is_input(named))
      fail(error::FileAlreadyOpen, place::BatchOutputIsInput);
    if (choices.keep_documents && is_wordstar_document(fs, path))
      fail(error::FileAlreadyOpen, place::BatchOutputIsDocument);
    check.exists = true;
  } else if (e != ENOENT) {
    fail(open_output_failure_code(e), place::BatchOutputStatus, e);
  }
  return check;
}

int make_directories(HostFs& fs, const std::string& directory) {
  int e = fs.make_directory(directory);
  if (e == ENOENT) {
    const std::string parent = directory_of(directory);
    if (parent != directory && parent != "." && parent != "/") {
      if (const int up = make_directories(fs, parent); up != 0) return up;
      e = fs.make_directory(directory);
    }
  }
  return e == EEXIST ? ENOTDIR : e;
}

OutputTarget OutputTarget::at_path(HostFs& fs, const std::string& path, const OutputCheck& check,
                                   const OutputChoices& choices, TempFiles::Slot slot) {
  // An ordinary file by this name, not a link: the one the result replaces.
  std::optional<FileStatus> replaced;
  if (check.exists && check.replaced.kind == FileKind::regular) replaced = check.replaced;

  OutputTarget t;
  t.fs_ = &fs;
  t.path_ = path;
  t.keep_existing_ = choices.keep_existing;
  t.slot_ = slot;
  const std::string directory = directory_of(path);
  const auto make = [&] {
    return t.slot_.create([&](std::string& made) {
      for (int attempt = 0;; ++attempt) {
        std::string temp = temp_name(directory);
        // A new name gets the access every new file gets; a replacement
        // keeps others out until it has the replaced file's.
        const int error = replaced ? fs.create_private(temp, t.file_) : fs.create(temp, t.file_);
        if (error == 0) made = t.temp_path_ = std::move(temp);
        if (error != EEXIST || attempt == 100) return error;
      }
    });
  };
  const auto make_directory = [&] {
    if (const int made = make_directories(fs, directory); made != 0)
      fail(open_output_failure_code(made), place::BatchOutputDirectory, made);
  };
  int e = EOPNOTSUPP;
  if (!check.exists) {
    // A new name: a file without one, named whole at the commit. Measured
    // into one directory on ext4: 10,000 files of 2 KiB took half the time
    // of a temporary name and a rename each.
    std::unique_ptr<HostFile> made;
    e = fs.create_nameless(directory, made);
    if (e == ENOENT && choices.make_directories) {
      make_directory();
      e = fs.create_nameless(directory, made);
    }
    if (e == 0) {
      t.nameless_ = std::move(made);
      t.file_ = std::make_unique<NamelessFile>(t.nameless_);
    }
  }
  if (e == EOPNOTSUPP) {
    e = make();
    if (e == ENOENT && choices.make_directories) {
      make_directory();
      e = make();
    }
  }
  if (e == ENOENT || e == ENOTDIR)
    fail(open_output_failure_code(e), place::BatchOutputNoDirectory, e);
  if (e != 0) fail(open_output_failure_code(e), place::BatchTempCreate, e);
  if (replaced || choices.modified)
    t.file_ = std::make_unique<FinishingFile>(std::move(t.file_), replaced, choices.modified);
  return t;
}

OutputTarget OutputTarget::standard_output(HostFs& fs, int fd, const FileStatus& input) {
  OutputTarget t;
  if (const int e = fs.adopt_standard(fd, t.file_); e != 0)
    fail_stream(e, place::BatchOutputStatus);
  FileStatus out;
  // Reading what we write would never end, and the input is gone anyway
  // once the shell has cut it for "> input".
  if (t.file_->status(out) == 0 && out.kind == FileKind::regular && out.same_file(input))
    fail(error::FileAlreadyOpen, place::BatchStdoutIsInput);
  return t;
}

OutputTarget::OutputTarget(OutputTarget&& other) noexcept
    : fs_(other.fs_),
      file_(std::move(other.file_)),
      nameless_(std::move(other.nameless_)),
      temp_path_(std::move(other.temp_path_)),
      path_(std::move(other.path_)),
      keep_existing_(other.keep_existing_),
      slot_(other.slot_) {
  other.temp_path_.clear();
  other.slot_ = TempFiles::Slot();
}

OutputTarget::~OutputTarget() {
  if (temp_path_.empty()) return;
  file_.reset();
  slot_.remove([this] { (void)fs_->unlink(temp_path_); });
}

bool OutputTarget::commit() {
  if (nameless_) return name_nameless();
  if (temp_path_.empty()) return true;
  const int e = slot_.commit([this] {
    return keep_existing_ ? fs_->rename_new(temp_path_, path_) : fs_->rename(temp_path_, path_);
  });
  if (e == EEXIST && keep_existing_) return false;  // the destructor removes the result
  if (e != 0) fail(open_output_failure_code(e), place::BatchRename, e);
  temp_path_.clear();
  return true;
}

bool OutputTarget::name_nameless() {
  const std::shared_ptr<HostFile> file = std::move(nameless_);
  int e = slot_.commit([&] { return file->take_name(path_); });
  if (e == EEXIST && !keep_existing_) {
    // Something took the name meanwhile: replaced, as a rename replaces it.
    e = slot_.create([&](std::string& made) {
      for (int attempt = 0;; ++attempt) {
        std::string temp = temp_name(directory_of(path_));
        const int error = file->take_name(temp);
        if (error == 0) made = temp_path_ = std::move(temp);
        if (error != EEXIST || attempt == 100) return error;
      }
    });
    if (e == 0) e = slot_.commit([this] { return fs_->rename(temp_path_, path_); });
    if (e == 0) temp_path_.clear();
  }
  const int closed = file->close();
  if (e == EEXIST && keep_existing_) return false;  // the result vanishes with its file
  if (e != 0) fail(open_output_failure_code(e), place::BatchRename, e);
  if (closed != 0) {
    // A file system that writes at the close said the data did not all
    // reach it: the name goes again.
    (void)fs_->unlink(path_);
    fail(write_failure_code(closed), place::CloseFile, closed);
  }
  return true;
}

}  // namespace kestra
