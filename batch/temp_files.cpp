#include "batch/temp_files.h"

#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace kestra {

struct TempFiles::Entry {
  std::atomic<bool> armed{false};
  char path[PATH_MAX] = {};
};

std::atomic<int> progress_bar_fd{-1};

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handler may touch: fixed storage and lock-free atomics.
std::atomic<TempFiles::Entry*> armed_entries{nullptr};
std::atomic<std::size_t> armed_count{0};
struct sigaction previous[std::size(StopSignals)];

extern "C" void on_stop_signal(int sig) {
  TempFiles::Entry* const entries = armed_entries.load();
  const std::size_t n = armed_count.load();
  for (std::size_t i = 0; entries != nullptr && i < n; ++i)
    if (entries[i].armed.load()) ::unlink(entries[i].path);
  if (const int fd = progress_bar_fd.load(); fd >= 0) {
    static const char Clear[] = "\r\x1b[K";
    [[maybe_unused]] const ssize_t ignored = ::write(fd, Clear, sizeof Clear - 1);
  }
  // SA_RESETHAND has put the default action back, and SA_NODEFER lets it
  // act at once.
  ::raise(sig);
}

}  // namespace

void TempFiles::Slot::arm(const std::string& path) {
  if (entry_ == nullptr || path.size() >= sizeof entry_->path) return;
  std::memcpy(entry_->path, path.c_str(), path.size() + 1);
  entry_->armed.store(true);
}

void TempFiles::Slot::disarm() {
  if (entry_ != nullptr) entry_->armed.store(false);
}

TempFiles::TempFiles(std::size_t slots)
    : count_(slots), entries_(std::make_unique<Entry[]>(slots)) {}

TempFiles::~TempFiles() {
  if (!installed_) return;
  for (std::size_t i = 0; i < std::size(StopSignals); ++i)
    ::sigaction(StopSignals[i], &previous[i], nullptr);
  armed_count.store(0);
  armed_entries.store(nullptr);
}

TempFiles::Slot TempFiles::slot(std::size_t i) {
  return i < count_ ? Slot(&entries_[i]) : Slot();
}

void TempFiles::install_handlers() {
  if (installed_) return;
  armed_entries.store(entries_.get());
  armed_count.store(count_);
  for (std::size_t i = 0; i < std::size(StopSignals); ++i) {
    ::sigaction(StopSignals[i], nullptr, &previous[i]);
    if (previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    ::sigaction(StopSignals[i], &sa, nullptr);
  }
  installed_ = true;
}

}  // namespace kestra
