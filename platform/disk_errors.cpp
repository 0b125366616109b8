/*
 * Sorts a host errno into a DOS-era error code according to the operation that failed. The write
 * and open mappings list only what is special to them and leave the rest to read_failure_code, so
 * an unlisted errno ends as 71 or 72. Success has no case: 0 would come out as 72.
 */
#include "platform/disk_errors.h"

#include <cerrno>

#include "platform/failure.h"

namespace kestra {

bool drive_gone(int error) noexcept {
  switch (error) {
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOMEDIUM:
    case ENOTCONN:
    case ENOENT:
      return true;
    default:
      return false;
  }
}

int read_failure_code(int error) noexcept {
  // The parameter does not hide the namespace: a name before "::" is never looked up among
  // variables.
  return drive_gone(error) ? error::DiskNotReady : error::DiskMediaError;
}

int write_failure_code(int error) noexcept {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
      return error::DiskWriteProtect;
    default:
      return read_failure_code(error);
  }
}

int open_input_failure_code(int e) noexcept {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EISDIR:
      return error::FileNotFound;
    case EMFILE:
    case ENFILE:
      return error::TooManyFiles;
    case EACCES:
    case EPERM:
      return error::DiskWriteProtect;
    default:
      return read_failure_code(e);
  }
}

int open_output_failure_code(int e) noexcept {
  switch (e) {
    case EROFS:
    case EACCES:
    case EPERM:
      return error::DiskWriteProtect;
    case ENOSPC:
    case EDQUOT:
    case EMFILE:
    case ENFILE:
    case EEXIST:
    // Must be caught before the default, where drive_gone would make it 71 instead of 67.
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EISDIR:
    case EINVAL:
    case EBUSY:
    case ETXTBSY:
      return error::TooManyFiles;
    default:
      return read_failure_code(e);
  }
}

}  // namespace kestra
