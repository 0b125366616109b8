/*
 * Puts bytes into an unnamed file and hands that file back for reading. All writes come first,
 * then a single rewound(), which moves the file out and leaves the spool without one.
 */
#include "batch/spool.h"

#include <cerrno>
#include <cstdint>

#include "batch/places.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {

Spool::Spool(HostFs& fs, const std::string& directory, bool written_behind) {
  if (const int e = fs.create_unnamed(directory, file_); e != 0)
    fail(write_failure_code(e), place::BatchSpoolCreate, e);
  if (written_behind) {
    writer_ = std::make_unique<WriteBehind>();
    file_ = writer_->wrap(std::move(file_));
  }
}

void Spool::check(const IoResult& r, std::size_t size) {
  if (r.error != 0 || r.bytes != size) {
    // A short count without an error is taken as a full disk, so a partial write never passes for
    // a whole one.
    const int e = r.error != 0 ? r.error : ENOSPC;
    fail(write_failure_code(e), place::BatchSpoolWrite, e);
  }
}

void Spool::write(std::string_view bytes) {
  check(file_->write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
        bytes.size());
}

void Spool::write(OutputBlock& block, std::size_t size) { check(file_->write_block(block, size), size); }

std::unique_ptr<HostFile> Spool::rewound() {
  if (writer_) {
    int e = 0;
    // Unwrapped before the rewind: an error from writing behind may surface only here, and is
    // raised as a write failure.
    file_ = writer_->unwrap(std::move(file_), e);
    if (e != 0) fail(write_failure_code(e), place::BatchSpoolWrite, e);
  }
  if (const int e = file_->rewind(); e != 0) fail(read_failure_code(e), place::BatchSpoolRewind, e);
  return std::move(file_);
}

}  // namespace kestra
