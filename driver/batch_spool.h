#pragma once
// A temporary file with no name, in $TMPDIR (or /tmp): written once, then
// read back from its start. It vanishes when its last descriptor closes.
#include <memory>
#include <string>
#include <string_view>

#include "platform/host_fs.h"

namespace kestra {

class Spool {
 public:
  // Raises a Failure when no such file can be made.
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Raises a Failure ("Disk full", ...).
  void write(std::string_view bytes);
  // The file, positioned at its start, for reading.
  std::unique_ptr<HostFile> rewound();

  // The directory the spool lives in, to name it in a message.
  static std::string directory();

 private:
  int fd_ = -1;
};

}  // namespace kestra
