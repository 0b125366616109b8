/*
 * Keeps a sliding window over a file. Callers look at the bytes from next_ to end_ and consume
 * from the front; fill moves the unread rest to the start of the buffer and reads more behind it.
 * A span handed out earlier is therefore stale after a refill.
 */
#include "from_wordstar/byte_source.h"

#include <algorithm>
#include <cstring>

#include "from_wordstar/reader_places.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {

ByteSource::ByteSource(std::unique_ptr<HostFile> file, std::size_t block_size)
    : file_(std::move(file)),
      block_size_(std::max<std::size_t>(block_size, 1)),
      capacity_(block_size_ + MaxLookahead) {
  if (file_->status(identity_) != 0) identity_ = FileStatus{};
  // A small file needs no more room than itself.
  if (identity_.kind == FileKind::regular && identity_.size < block_size_)
    capacity_ = static_cast<std::size_t>(identity_.size) + MaxLookahead;
  buffer_ = std::make_unique<std::uint8_t[]>(capacity_);
  next_ = end_ = buffer_.get();
}

void ByteSource::fill(std::size_t n) {
  std::uint8_t* const buffer = buffer_.get();
  const std::size_t kept = static_cast<std::size_t>(end_ - next_);
  if (next_ != buffer) {
    std::memmove(buffer, next_, kept);
    buffer_start_ += static_cast<std::uint64_t>(next_ - buffer);
  }
  next_ = buffer;
  n = std::min(n, capacity_);
  std::size_t have = kept;
  while (have < n && !file_end_) {
    if (pending_error_ != 0)
      fail(read_failure_code(pending_error_), place::SourceRead, pending_error_);
    if (!file_) {
      file_end_ = true;
      break;
    }
    // Whole blocks where there is room for them, so that reads stay large.
    const std::size_t room = capacity_ - have;
    // A request beyond the block size is read in one go: with 16-byte blocks, 10 bytes kept and
    // 100 wanted, this asks for 90.
    const std::size_t want = std::min(room, std::max(block_size_, n - have));
    const IoResult r = file_->read({buffer + have, want});
    have += r.bytes;
    // A short count without an error means the end; a full one leaves it open until the next read.
    if (r.error != 0) pending_error_ = r.error;
    else if (r.bytes < want) file_end_ = true;
  }
  end_ = buffer + have;
}

void ByteSource::close() {
  if (file_) file_->close();
  file_.reset();
}

}  // namespace kestra
