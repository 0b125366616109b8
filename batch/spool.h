#pragma once
// A temporary file with no name: written once, then read back from its
// start. It vanishes when it is closed.
#include <memory>
#include <string>
#include <string_view>

#include "platform/host_fs.h"
#include "platform/write_behind.h"

namespace kestra {

class Spool {
 public:
  // In `directory`; raises a Failure when no such file can be made there.
  // Written behind: by a thread of its own while the caller makes the next
  // block, once there is more than one.
  Spool(HostFs& fs, const std::string& directory, bool written_behind = false);

  // Raises a Failure ("Disk full", ...); written behind, it may be raised
  // by a later write or by rewound().
  void write(std::string_view bytes);
  // The same for the first `size` bytes of a block, which a spool written
  // behind takes whole, leaving another buffer in its place.
  void write(OutputBlock& block, std::size_t size);
  // The file, positioned at its start, for reading.
  std::unique_ptr<HostFile> rewound();

 private:
  void check(const IoResult& r, std::size_t size);

  std::unique_ptr<WriteBehind> writer_;  // outlives the file it writes
  std::unique_ptr<HostFile> file_;
};

}  // namespace kestra
