/*
 * Keeps appended bytes in order across two places: the earlier ones in the scratch file, the
 * latest in memory_. Writing out moves the last of memory_ to the file, if there is one, then
 * copies the file back in blocks until size_, which counts both places, is used up.
 */
#include "from_wordstar/note_store.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

#include "from_wordstar/reader_places.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {
namespace {

void write_all(HostFile& file, std::string_view bytes) {
  const IoResult r = file.write(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  // A short write that carries no error code is reported as a full disk.
  if (r.error != 0 || r.bytes != bytes.size())
    fail(write_failure_code(r.error != 0 ? r.error : ENOSPC), place::NoteSpillWrite,
         r.error != 0 ? r.error : ENOSPC);
}

}  // namespace

// The bound is at least 1 because write_to also takes it as its block size, and an empty block
// could read nothing.
NoteStore::NoteStore(ScratchFactory scratch, std::size_t memory_limit)
    : scratch_(std::move(scratch)), memory_limit_(std::max<std::size_t>(memory_limit, 1)) {}

void NoteStore::append(std::string_view bytes) {
  size_ += bytes.size();
  if (memory_.size() + bytes.size() <= memory_limit_ || !scratch_) {
    memory_.append(bytes);
    return;
  }
  // What is held goes first, to keep the order. With a bound of 100 and 90 bytes held, 20 more
  // send the 90 to the file and stay in memory; 100 more would follow them to the file.
  spill();
  if (bytes.size() >= memory_limit_) write_all(*file_, bytes);
  else memory_.append(bytes);
}

void NoteStore::spill() {
  if (!file_) file_ = scratch_();
  write_all(*file_, memory_);
  memory_.clear();
}

void NoteStore::write_to(OutputStream& out) {
  if (file_) {
    spill();
    if (const int e = file_->rewind(); e != 0) fail(read_failure_code(e), place::NoteSpillRewind, e);
    std::vector<std::uint8_t> block(memory_limit_);
    std::uint64_t left = size_;
    while (left > 0) {
      const IoResult r = file_->read({block.data(), block.size()});
      if (r.error != 0) fail(read_failure_code(r.error), place::NoteSpillRead, r.error);
      // The file is ours: it cannot be shorter than what was written to it.
      if (r.bytes == 0) fail(error::DiskMediaError, place::NoteSpillRead);
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(r.bytes, left));
      out.write_text({reinterpret_cast<const char*>(block.data()), n});
      left -= n;
    }
    file_->close();
    file_.reset();
  } else {
    out.write_text(memory_);
  }
  memory_.clear();
  size_ = 0;
}

}  // namespace kestra
