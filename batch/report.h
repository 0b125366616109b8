#pragma once
// What a batch run says on standard error: one line per file that failed,
// and, on a terminal, a progress bar for work that takes more than a
// second (bytes done of the total, the rate, the time left, files done),
// cleared at the end.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kestra {

// Counted by the workers, read by the bar.
struct ProgressCounts {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<unsigned> files_done{0};
};

// The bar's line, at most `width` columns: bytes done of `total` (when the
// total is known), the rate over `seconds`, the time left once it can be
// told, files done.
std::string progress_text(std::uint64_t done, std::optional<std::uint64_t> total,
                          double seconds, unsigned files_done, unsigned files, unsigned width);

class BatchReport {
 public:
  // `show_bar`: standard error is a terminal and --quiet was not given.
  BatchReport(int fd, bool show_bar, const ProgressCounts& counts,
              std::optional<std::uint64_t> total, unsigned files);
  ~BatchReport();
  BatchReport(const BatchReport&) = delete;
  BatchReport& operator=(const BatchReport&) = delete;

  // "kestra: " and the line; a bar on view is cleared first and comes back
  // at its next turn.
  void message(std::string_view line);
  // Stops the bar and clears it.
  void finish();
  // For a stop signal `sig` that ends the program: clears the bar (with
  // the ^C that the terminal echoed after it) and keeps the lock for good,
  // so that nothing more is said while the program ends.
  void stop_for_good(int sig);

 private:
  void run_bar();
  void draw();
  void clear_bar(std::size_t echoed = 0);
  void put(std::string_view bytes);

  const int fd_;
  const ProgressCounts& counts_;
  const std::optional<std::uint64_t> total_;
  const unsigned files_;
  const std::chrono::steady_clock::time_point start_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool bar_on_view_ = false;
  std::size_t drawn_ = 0;  // the columns of the bar on view
  std::thread bar_;
};

}  // namespace kestra
