#pragma once
// Temporary outputs that a stop signal must not leave behind. Once the
// signals are taken, SIGINT, SIGTERM, SIGHUP and SIGQUIT no longer reach a
// handler that could interrupt a worker half way: they are blocked in
// every thread and read by a thread of their own. That thread stops every
// temporary file from being made or renamed, removes each one still
// there, lets the run clear what it shows, and then ends the program as
// the signal would have. A second signal meanwhile finds it blocked.
// SIGPIPE is blocked with them, so that the worker whose write meets a
// reader gone can take the same way out.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <signal.h>
#include <string>
#include <thread>

#include "platform/host_fs.h"

namespace kestra {

class TempFiles {
 public:
  struct Entry;

  // One worker's place for the temporary file it is writing. A default
  // slot keeps nothing and only does what it is asked.
  class Slot {
   public:
    Slot() = default;
    // Makes a temporary file through `make`, which returns 0 and its path,
    // or an errno. Made and armed in one step: a signal finds the file
    // either not yet made or armed.
    int create(const std::function<int(std::string& path)>& make);
    // Gives the file its name through `rename` (0 or an errno) and disarms
    // it, in one step.
    int commit(const std::function<int()>& rename);
    // Removes the file through `unlink` and disarms it, in one step.
    void remove(const std::function<void()>& unlink);

   private:
    friend class TempFiles;
    Slot(Entry* entry, std::mutex* guard) : entry_(entry), guard_(guard) {}
    Entry* entry_ = nullptr;
    std::mutex* guard_ = nullptr;
  };

  // `fs` removes what a signal leaves.
  TempFiles(std::size_t slots, HostFs& fs);
  // Stops taking the signals and puts back the mask that was there.
  ~TempFiles();
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  Slot slot(std::size_t i);

  // Takes the stop signals from now on; call it before any other thread
  // is made, so that every thread has them blocked. Signals that the shell
  // told us to ignore stay ignored.
  void take_signals();

  // What the stopping thread does once the files are gone and before the
  // program ends (the progress bar's clearing), given the signal; it may
  // keep any lock it takes. Empty: nothing.
  void on_stop(std::function<void(int)> hook);

  // Whether a reader of ours that went away is ours to act on: SIGPIPE was
  // taken with the others (blocked, so a write fails with EPIPE instead of
  // killing the program with its temporary files left), since the shell did
  // not tell us to ignore it.
  bool takes_broken_pipe() const { return pipe_taken_; }
  // Does for the broken pipe what a stop signal does, from the thread whose
  // write found it: removes the files, lets the run clear what it shows,
  // and ends the program by SIGPIPE, as a pipeline's writer ends.
  [[noreturn]] void stop_for_broken_pipe();

 private:
  void watch();
  [[noreturn]] void stop(int sig);

  HostFs& fs_;
  std::size_t count_;
  std::unique_ptr<Entry[]> entries_;
  // Held while a file is made, renamed or removed; the stopping thread
  // takes it for good.
  std::mutex guard_;
  std::mutex hook_mutex_;
  std::function<void(int)> hook_;

  bool taken_ = false;
  bool pipe_taken_ = false;
  sigset_t taken_set_;
  sigset_t old_mask_;
  int signal_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace kestra
