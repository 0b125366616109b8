#pragma once
// Temporary outputs that a signal must not leave behind. While the handlers
// are installed, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove every temporary
// file still armed and then end the program as the signal would have.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace kestra {

class TempFiles {
 public:
  struct Entry;

  // One worker's place for the temporary file it is writing. A default
  // slot keeps nothing.
  class Slot {
   public:
    Slot() = default;
    // From now until disarm(), a signal removes `path`.
    void arm(const std::string& path);
    void disarm();

   private:
    friend class TempFiles;
    explicit Slot(Entry* entry) : entry_(entry) {}
    Entry* entry_ = nullptr;
  };

  explicit TempFiles(std::size_t slots);
  // Puts back the handlers that were there before.
  ~TempFiles();
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  Slot slot(std::size_t i);
  // Signals that the shell told us to ignore stay ignored.
  void install_handlers();

 private:
  std::size_t count_;
  std::unique_ptr<Entry[]> entries_;
  bool installed_ = false;
};

// The descriptor on which the progress bar stands (or -1), so that a
// signal can clear it before the program ends.
extern std::atomic<int> progress_bar_fd;

}  // namespace kestra
