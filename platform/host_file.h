#pragma once
// An open file of the host, as the streams read and write it: behind an
// interface so that tests can make any call fail with any errno. Every
// call reports failure by its errno value (0 = success) and never throws.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kestra {

enum class FileKind { regular, directory, symlink, other };

// A modification time, to the nanosecond where the host keeps it.
struct FileTime {
  std::int64_t seconds = 0;  // since 1970, UTC
  std::uint32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::other;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  // The permission bits (07777), the owner and the group.
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  FileTime modified;

  bool same_file(const FileStatus& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The result of a read or a write: how many bytes were moved, and the errno
// that stopped it (0 when all went well).
struct IoResult {
  std::size_t bytes = 0;
  int error = 0;
};

// A buffer of output that can change hands: a file written by a thread of
// its own takes the buffer itself, not a copy, and gives another back. Of
// char8_t, as the output stream's buffer is (it aliases nothing else).
struct OutputBlock {
  std::unique_ptr<char8_t[]> bytes;
  std::size_t capacity = 0;
};

// What a buffer of `size` bytes takes from the heap: every large buffer is
// a whole number of pages, so that one given back fits the next exactly
// whatever it is for. Buffers a few hundred bytes apart in size left a
// sliver at each reuse, and a run of many files grew its heap a buffer at
// a time.
inline constexpr std::size_t heap_size_of_buffer(std::size_t size) {
  constexpr std::size_t Page = 4096;
  return size < Page ? size : (size + Page - 1) / Page * Page;
}

// An output buffer of at least `capacity` bytes, not cleared.
inline OutputBlock new_output_block(std::size_t capacity) {
  return {std::make_unique_for_overwrite<char8_t[]>(heap_size_of_buffer(capacity)), capacity};
}

// How long HostFile::settle waits.
enum class SettleUntil { room, all };

// An open file.
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Fills `into` whole, unless the end of the file comes first; a short
  // count with no error means the end of the file.
  virtual IoResult read(std::span<std::uint8_t> into) = 0;
  // Writes all the bytes, or says how many reached the file before the
  // error.
  virtual IoResult write(std::span<const std::uint8_t> bytes) = 0;
  // Writes the first `size` bytes of `block` as write() does. A file that
  // is written behind may keep the buffer and leave in `block` another one
  // of at least the same capacity, whose bytes are unspecified; so may it
  // when the write fails.
  virtual IoResult write_block(OutputBlock& block, std::size_t size) {
    return write({reinterpret_cast<const std::uint8_t*>(block.bytes.get()), size});
  }
  virtual int truncate(std::uint64_t length) = 0;
  // For a file written behind: waits until the next write can be handed
  // over without a wait (`room`), or until every write handed over is made
  // (`all`), or until one of them has failed; the first failure. `behind`
  // is then how many of the writes handed over are not known to be made:
  // after a failure, the one that failed and those after it, none of which
  // reached the file. Nothing to wait for where each write is made before
  // it returns.
  virtual int settle(SettleUntil until, std::size_t& behind) {
    (void)until;
    behind = 0;
    return 0;
  }
  // Waits until every write handed over is made; the first failure.
  int settle() {
    std::size_t behind;
    return settle(SettleUntil::all, behind);
  }
  virtual int status(FileStatus& out) = 0;
  // Back to the start, to read what was written. A stream has no start to
  // go back to.
  virtual int rewind() { return ESPIPE; }
  // Makes what was written safe from a crash of the machine (its data; the
  // name is another matter). Nothing to do where nothing can be lost.
  virtual int sync() { return 0; }
  // Gives the file the owner, group and permission bits of `like` as far
  // as the user may: the permission bits always, the group where the user
  // may set it (else the group gets no access), the owner only for root.
  virtual int take_access(const FileStatus& like) {
    (void)like;
    return 0;
  }
  // Gives the file this modification time; a later write would change it
  // again. Nothing to do where no time is kept.
  virtual int set_modified(const FileTime& time) {
    (void)time;
    return 0;
  }
  // Sets room aside on the disk for about `size` more bytes, ahead of the
  // writes that fill it: the file's length stays as it is, and what is
  // not filled is given back before the file's time is set or it is
  // closed. Only a hint, for a file about to be written from its start:
  // its failure changes nothing.
  virtual int reserve(std::uint64_t size) {
    (void)size;
    return 0;
  }
  // Gives a file made without a name (HostFs::create_nameless) the name
  // `path`, only where nothing has that name: EEXIST, and nothing
  // changes, where something has.
  virtual int take_name(const std::string& path) {
    (void)path;
    return EOPNOTSUPP;
  }
  // Closes the file; called at most once. The destructor closes a file that
  // was not closed and ignores any error.
  virtual int close() = 0;
};

}  // namespace kestra
