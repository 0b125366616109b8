#pragma once
// The notes of a document wait here until the end of its text, where they
// are written after it. They stay in memory up to a bound; past it they go
// to a temporary file that the caller makes, so memory stays small however
// many notes a document holds, and the reader knows no file system.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/streams.h"
#include "platform/host_file.h"

namespace kestra {

// Makes a temporary file with no name when the notes outgrow memory: it is
// written from its start, then rewound and read back once. Raises a Failure
// when it cannot be made. An empty factory keeps everything in memory.
using ScratchFactory = std::function<std::unique_ptr<HostFile>()>;

class NoteStore {
 public:
  static constexpr std::size_t DefaultMemoryLimit = 64 * 1024;

  explicit NoteStore(ScratchFactory scratch = {}, std::size_t memory_limit = DefaultMemoryLimit);
  NoteStore(const NoteStore&) = delete;
  NoteStore& operator=(const NoteStore&) = delete;

  // Appends bytes; a failure of the scratch file is raised.
  void append(std::string_view bytes);
  bool empty() const { return size_ == 0; }
  std::uint64_t size() const { return size_; }
  bool spilled() const { return file_ != nullptr; }
  // Writes everything appended, in order, and empties the store.
  void write_to(OutputStream& out);

 private:
  void spill();

  ScratchFactory scratch_;
  std::size_t memory_limit_;
  std::string memory_;
  std::unique_ptr<HostFile> file_;
  std::uint64_t size_ = 0;
};

}  // namespace kestra
