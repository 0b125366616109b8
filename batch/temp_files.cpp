#include "batch/temp_files.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace kestra {

struct TempFiles::Entry {
  bool armed = false;
  std::string path;
};

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

int TempFiles::Slot::create(const std::function<int(std::string& path)>& make) {
  if (entry_ == nullptr) {
    std::string path;
    return make(path);
  }
  const std::lock_guard lock(*guard_);
  const int e = make(entry_->path);
  entry_->armed = e == 0;
  return e;
}

int TempFiles::Slot::commit(const std::function<int()>& rename) {
  if (entry_ == nullptr) return rename();
  const std::lock_guard lock(*guard_);
  const int e = rename();
  if (e == 0) entry_->armed = false;
  return e;
}

void TempFiles::Slot::remove(const std::function<void()>& unlink) {
  if (entry_ == nullptr) return unlink();
  const std::lock_guard lock(*guard_);
  unlink();
  entry_->armed = false;
}

TempFiles::TempFiles(std::size_t slots, HostFs& fs)
    : fs_(fs), count_(slots), entries_(std::make_unique<Entry[]>(slots)) {}

TempFiles::~TempFiles() {
  if (!taken_) return;
  [[maybe_unused]] const ssize_t woken = ::write(wake_[1], "", 1);
  if (watcher_.joinable()) watcher_.join();
  ::close(signal_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  // A signal that came since the watcher stopped finds no file left, and
  // acts as it would have without us.
  ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

TempFiles::Slot TempFiles::slot(std::size_t i) {
  return i < count_ ? Slot(&entries_[i], &guard_) : Slot();
}

void TempFiles::on_stop(std::function<void(int)> hook) {
  const std::lock_guard lock(hook_mutex_);
  hook_ = std::move(hook);
}

void TempFiles::take_signals() {
  if (taken_) return;
  sigemptyset(&taken_set_);
  for (const int sig : StopSignals) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&taken_set_, sig);
  }
  if (::pipe2(wake_, O_CLOEXEC) != 0) return;
  // SIGPIPE is sent to the thread that wrote, so the watcher never reads
  // it: it stays blocked, and the write's EPIPE tells the worker instead.
  sigset_t blocked = taken_set_;
  struct sigaction pipe_now {};
  const bool pipe_ignored = ::sigaction(SIGPIPE, nullptr, &pipe_now) == 0 && pipe_now.sa_handler == SIG_IGN;
  if (!pipe_ignored) sigaddset(&blocked, SIGPIPE);
  if (::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask_) != 0) {
    ::close(wake_[0]);
    ::close(wake_[1]);
    return;
  }
  signal_fd_ = ::signalfd(-1, &taken_set_, SFD_CLOEXEC);
  try {
    if (signal_fd_ >= 0) watcher_ = std::thread([this] { watch(); });
  } catch (const std::system_error&) {
  }
  if (!watcher_.joinable()) {
    // Without a thread to read them the signals act as before: nothing
    // is worse than without us.
    if (signal_fd_ >= 0) ::close(signal_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    return;
  }
  taken_ = true;
  pipe_taken_ = !pipe_ignored;
}

void TempFiles::stop_for_broken_pipe() { stop(SIGPIPE); }

void TempFiles::watch() {
  for (;;) {
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    signalfd_siginfo info;
    if (::read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      stop(static_cast<int>(info.ssi_signo));
  }
}

void TempFiles::stop(int sig) {
  // For good: no worker makes or renames a file from now on, and none is
  // half way through it.
  guard_.lock();
  for (std::size_t i = 0; i < count_; ++i)
    if (entries_[i].armed) (void)fs_.unlink(entries_[i].path);
  hook_mutex_.lock();
  if (hook_) hook_(sig);
  // End as the signal would have: its default action, here, where only it
  // is let through.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::_Exit(128 + sig);
}

}  // namespace kestra
