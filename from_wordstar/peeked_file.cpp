#include "from_wordstar/peeked_file.h"

#include <algorithm>
#include <cstring>

namespace kestra {

PeekedFile::PeekedFile(std::unique_ptr<HostFile> file, std::size_t count)
    : file_(std::move(file)), start_(count) {
  const IoResult r = file_->read(start_);
  start_.resize(r.bytes);
  error_ = r.error;
  ended_ = r.error != 0 || r.bytes < count;
}

IoResult PeekedFile::read(std::span<std::uint8_t> into) {
  const std::size_t n = std::min(into.size(), start_.size() - given_);
  if (n > 0) std::memcpy(into.data(), start_.data() + given_, n);
  given_ += n;
  if (n == into.size()) return {n, 0};
  // Past the bytes read ahead: what ended them, or the rest of the file.
  if (ended_) return {n, error_};
  const IoResult r = file_->read(into.subspan(n));
  return {n + r.bytes, r.error};
}

}  // namespace kestra
