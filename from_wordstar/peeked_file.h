#pragma once
// A file whose first bytes have been read ahead, for detection, and are
// read again from its start by whoever reads it next: so a conversion that
// reads through a channel (the classic forms) can be told what the file is
// first, standard input included, at the cost of no second read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/host_file.h"

namespace kestra {

class PeekedFile final : public HostFile {
 public:
  // Reads up to `count` bytes now; a failure to read is kept and given to
  // the reader where it arose, after the bytes read before it.
  PeekedFile(std::unique_ptr<HostFile> file, std::size_t count);

  // The bytes read ahead, and whether they are the whole file.
  std::span<const std::uint8_t> start() const { return start_; }
  bool whole() const { return ended_ && error_ == 0; }

  IoResult read(std::span<std::uint8_t> into) override;
  IoResult write(std::span<const std::uint8_t> bytes) override { return file_->write(bytes); }
  int truncate(std::uint64_t length) override { return file_->truncate(length); }
  int status(FileStatus& out) override { return file_->status(out); }
  int close() override { return file_->close(); }

 private:
  std::unique_ptr<HostFile> file_;
  std::vector<std::uint8_t> start_;
  std::size_t given_ = 0;  // bytes of start_ read again so far
  bool ended_ = false;     // the read ahead met the end of the file or a failure
  int error_ = 0;
};

}  // namespace kestra
