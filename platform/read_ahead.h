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
  // on, and looks in what it read for the first byte `sought`; both must
  // stay as they are until finish(). One read at a time.
  void start(HostFile& file, std::span<std::uint8_t> into, std::uint8_t sought);
  // The same with nothing sought: finish()'s `found` is the count read.
  void start(HostFile& file, std::span<std::uint8_t> into);
  // Waits for the read that start() asked for; its result, and in `found`
  // the offset of the first byte sought (the count read where none is).
  IoResult finish(std::size_t& found);

 private:
  void run();
  void ask(HostFile& file, std::span<std::uint8_t> into, int sought);

  std::mutex mutex_;
  std::condition_variable changed_;
  HostFile* file_ = nullptr;
  std::span<std::uint8_t> into_;
  int sought_ = 0;  // the byte, or -1: none
  std::size_t found_ = 0;
  bool asked_ = false;  // a read waits for the thread
  bool done_ = false;   // its result is in result_
  bool stopping_ = false;
  bool in_place_ = false;  // no thread could be had: start() reads at once
  IoResult result_;
  std::thread thread_;
};

}  // namespace kestra
