#pragma once
// Input read ahead of the conversion: a thread of its own reads a file's
// next block while the conversion goes through the one in hand, so that
// the copy out of the system's cache is off the conversion's path. One
// such thread serves one worker for all its files, one read at a time.
// The thread starts at the first read asked of it: a file that fits in
// one block never asks, and costs no thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "platform/host_file.h"

namespace kestra {

class ReadAhead {
 public:
  ReadAhead() = default;
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Reads `into` from `file` as HostFile::read does, while the caller goes
  // on; both must stay as they are until finish(). One read at a time.
  void start(HostFile& file, std::span<std::uint8_t> into);
  // Waits for the read that start() asked for; its result.
  IoResult finish();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  HostFile* file_ = nullptr;
  std::span<std::uint8_t> into_;
  bool asked_ = false;  // a read waits for the thread
  bool done_ = false;   // its result is in result_
  bool stopping_ = false;
  bool in_place_ = false;  // no thread could be had: start() reads at once
  IoResult result_;
  std::thread thread_;
};

}  // namespace kestra
