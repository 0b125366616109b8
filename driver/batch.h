#pragma once
// The command line: the conversions as a scriptable filter.
//
//   kestra to-wordstar [--lf] [--utf8] INPUT OUTPUT
//   kestra from-wordstar [--strip-soft-returns] [--strip-dot-commands]
//                        [--identify-codes] [--unix] INPUT OUTPUT
//   kestra COMMAND [flags] [--jobs N] --output-dir DIR FILE...
//
// The converters are the interactive program's own cores, so the bytes
// written are the same. A result only takes its name once it is complete.
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_fs.h"

namespace kestra {

namespace place {
inline constexpr int batch_output_dir = 501;
inline constexpr int batch_output_is_input = 510;
inline constexpr int batch_output_twice = 511;
inline constexpr int batch_output_not_ordinary = 512;
inline constexpr int batch_output_status = 513;
inline constexpr int batch_output_no_name = 514;
inline constexpr int batch_temp_create = 515;
inline constexpr int batch_rename = 516;
inline constexpr int batch_stdout_is_input = 517;
inline constexpr int batch_output_no_directory = 518;
inline constexpr int batch_utf8_unmapped = 520;
inline constexpr int batch_utf8_invalid = 521;
inline constexpr int batch_spool_create = 522;
inline constexpr int batch_spool_write = 523;
inline constexpr int batch_spool_rewind = 524;
}  // namespace place

// The text of `kestra --help`.
std::string_view batch_help();

// Runs a command line that has at least one argument; returns the exit
// status (0 done, 1 a file failed, 2 bad usage). Removes its temporary
// files when a signal ends it.
int run_batch(int argc, char** argv);

// Where a run reads, writes and reports: the program uses the standard
// descriptors and the real file system; tests give their own.
struct BatchIo {
  HostFs& fs;
  int input_fd = 0;
  int output_fd = 1;
  int error_fd = 2;
  // Whether a stop signal removes the temporary files (the program's own
  // handlers; tests leave the signals alone).
  bool handle_signals = false;
};

// `args` are the arguments after the program's name.
int run_batch(const std::vector<std::string>& args, const BatchIo& io);

}  // namespace kestra
