#pragma once
// A temporary file with no name: written once, then read back from its
// start. It vanishes when it is closed.
#include <memory>
#include <string>
#include <string_view>

#include "platform/host_fs.h"

namespace kestra {

class Spool {
 public:
  // In `directory`; raises a Failure when no such file can be made there.
  Spool(HostFs& fs, const std::string& directory);

  // Raises a Failure ("Disk full", ...).
  void write(std::string_view bytes);
  // The file, positioned at its start, for reading.
  std::unique_ptr<HostFile> rewound();

 private:
  std::unique_ptr<HostFile> file_;
};

}  // namespace kestra
