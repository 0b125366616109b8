#include "batch/spool.h"

#include <cerrno>
#include <cstdint>

#include "batch/places.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {

Spool::Spool(HostFs& fs, const std::string& directory) {
  if (const int e = fs.create_unnamed(directory, file_); e != 0)
    fail(write_failure_code(e), place::batch_spool_create, e);
}

void Spool::write(std::string_view bytes) {
  const IoResult r =
      file_->write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (r.error != 0 || r.bytes != bytes.size()) {
    const int e = r.error != 0 ? r.error : ENOSPC;
    fail(write_failure_code(e), place::batch_spool_write, e);
  }
}

std::unique_ptr<HostFile> Spool::rewound() {
  if (const int e = file_->rewind(); e != 0) fail(read_failure_code(e), place::batch_spool_rewind, e);
  return std::move(file_);
}

}  // namespace kestra
