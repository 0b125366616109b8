#include "batch/report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <system_error>

#include "batch/summary.h"
#include "platform/write_all.h"

namespace kestra {
namespace {

using namespace std::chrono_literals;

constexpr auto QuietTime = 1s;   // work shorter than this shows no bar
constexpr auto RedrawEvery = 200ms;
constexpr std::string_view ClearLine = "\r\x1b[K";
// Columns the bar leaves free at the end of its row: the terminal echoes
// the key of a stop signal (^C, ^\) after it, and an echo that wrapped
// would put the cursor on a row the clearing does not reach.
constexpr unsigned EchoRoom = 2;

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string rate(double bytes_per_second) {
  char text[32];
  if (bytes_per_second >= 1e9)
    std::snprintf(text, sizeof text, "%.2f GB/s", bytes_per_second / 1e9);
  else
    std::snprintf(text, sizeof text, "%.1f MB/s", bytes_per_second / 1e6);
  return text;
}

unsigned terminal_width(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// What clears a line of `columns` columns, the cursor at its end, on a
// terminal now `width` wide. A terminal that narrows folds a long line
// over several rows (most reflow their lines) and leaves the cursor on the
// last one: each of those rows is cleared, from the last up to the first,
// where the cursor ends.
std::string clearing(std::size_t columns, unsigned width) {
  std::string text(ClearLine);
  const std::size_t rows = width > 0 ? (columns + width - 1) / width : 1;
  for (std::size_t row = 1; row < rows; ++row) text += "\x1b[A\x1b[K";
  return text;
}

}  // namespace

std::string progress_text(std::uint64_t done, std::optional<std::uint64_t> total,
                          double seconds, unsigned files_done, unsigned files, unsigned width) {
  std::string numbers = total ? megabytes(done) + " of " + megabytes(*total) : megabytes(done);
  numbers += "  " + rate(seconds > 0 ? static_cast<double>(done) / seconds : 0.0);
  if (const auto left = time_left_text(done, total, seconds)) numbers += "  " + *left;
  numbers += "  " + std::to_string(files_done) + "/" + std::to_string(files) +
             (files == 1 ? " file" : " files");
  std::string line;
  if (total) {
    const double fraction =
        *total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(*total));
    // "[", the cells, "] ", " 50%", two spaces: the bar takes what the
    // numbers leave of the line, within reason.
    const std::size_t used = 1 + 2 + 4 + 2 + numbers.size();
    const std::size_t room = width > used + 1 ? width - used - 1 : 0;
    if (room >= 10) {
      const std::size_t cells = std::min<std::size_t>(room, 40);
      const std::size_t filled = static_cast<std::size_t>(fraction * static_cast<double>(cells));
      line += '[';
      line.append(filled, '#');
      line.append(cells - filled, '.');
      line += "] ";
    }
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
    line += percent;
    line += "  ";
  }
  line += numbers;
  // Never as wide as the terminal: a wrapped bar could not be cleared.
  if (width > 0 && line.size() >= width) line.resize(width - 1);
  return line;
}

BatchReport::BatchReport(int fd, bool show_bar, const ProgressCounts& counts,
                         std::optional<std::uint64_t> total, unsigned files)
    : fd_(fd), counts_(counts), total_(total), files_(files),
      start_(std::chrono::steady_clock::now()) {
  if (!show_bar) return;
  try {
    bar_ = std::thread([this] { run_bar(); });
  } catch (const std::system_error&) {
    // No thread to spare: the work goes on without a bar.
  }
}

BatchReport::~BatchReport() { finish(); }

// A failure to say it leaves nowhere to tell of the failure.
void BatchReport::put(std::string_view bytes) { write_all(fd_, bytes); }

void BatchReport::clear_bar(std::size_t echoed) {
  if (!bar_on_view_) return;
  put(clearing(drawn_ + echoed, terminal_width(fd_)));
  bar_on_view_ = false;
}

void BatchReport::message(std::string_view line) {
  std::string text = "kestra: ";
  text += line;
  text += '\n';
  const std::lock_guard lock(mutex_);
  clear_bar();
  put(text);
}

void BatchReport::draw() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const unsigned width = terminal_width(fd_);
  const std::string line =
      progress_text(counts_.bytes.load(std::memory_order_relaxed), total_, seconds,
                    counts_.files_done.load(std::memory_order_relaxed), files_,
                    width > EchoRoom ? width - EchoRoom : width);
  // What was drawn before, at whatever width the terminal has now.
  std::string text = bar_on_view_ ? clearing(drawn_, width) : std::string(ClearLine);
  text += line;
  put(text);
  bar_on_view_ = true;
  drawn_ = line.size();
}

void BatchReport::run_bar() {
  std::unique_lock lock(mutex_);
  if (wake_.wait_for(lock, QuietTime, [this] { return stopping_; })) return;
  do draw();
  while (!wake_.wait_for(lock, RedrawEvery, [this] { return stopping_; }));
}

void BatchReport::stop_for_good(int sig) {
  mutex_.lock();
  stopping_ = true;
  clear_bar(sig == SIGINT || sig == SIGQUIT ? EchoRoom : 0);
}

void BatchReport::finish() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (bar_.joinable()) bar_.join();
  const std::lock_guard lock(mutex_);
  clear_bar();
}

}  // namespace kestra
