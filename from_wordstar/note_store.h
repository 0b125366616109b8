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

// A temporary file with no name: written from its start, then read back
// from its start once. Like every HostFile call, rewind reports an errno
// value (0 when it went well) and never throws.
class ScratchFile : public HostFile {
 public:
  virtual int rewind() = 0;
};

// Makes a scratch file when the notes outgrow memory; raises a Failure when
// it cannot. An empty factory keeps everything in memory.
using ScratchFactory = std::function<std::unique_ptr<ScratchFile>()>;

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
  std::unique_ptr<ScratchFile> file_;
  std::uint64_t size_ = 0;
};

}  // namespace kestra
