#pragma once
// Host errno values as the disk failures a program of the DOS era knew.
namespace kestra {

// A failure while reading: 71 "Disk not Ready" for a medium or drive that
// went away (ENODEV, ENXIO, ESTALE, ENOMEDIUM, ENOTCONN, ENOENT), else 72
// "Disk Media Error".
int read_failure_code(int error) noexcept;

// A failure while writing: 61 "Disk full" (ENOSPC, EDQUOT, EFBIG), 70 "Disk
// Write Protect" (EROFS, EACCES, EPERM), 71 as for reading, else 72.
int write_failure_code(int error) noexcept;

// A failure to open a file for reading: 53 "File not found" for a name
// that leads nowhere, 67 "Too many files" when no descriptor is left, 70 for
// a file we may not read, else as for reading.
int open_input_failure_code(int error) noexcept;

// A failure to look up, delete, create or rename an output file: 70 for a
// read-only place, 67 "Too many files" for a name that cannot be made, else
// as for reading.
int open_output_failure_code(int error) noexcept;

// True for the errno values that say a drive's medium is gone.
bool drive_gone(int error) noexcept;

}  // namespace kestra
