#include "platform/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/write_all.h"

namespace kestra {
namespace {

// What taking and giving back the terminal sends (the full list of our
// sequences is in render.cpp).
constexpr std::string_view EnterBytes = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr std::string_view LeaveBytes = "\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";
// CAN first: a signal may cut a frame in the middle of a sequence.
constexpr char EmergencyBytes[] = "\x18\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr int TerminateSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
// The longest finite wait poll is asked for (a day), well inside an int.
constexpr std::chrono::milliseconds::rep MaxPollWait = 24 * 3600 * 1000;
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the signal handlers may touch: fixed storage and lock-free atomics.
struct Shared {
  int in = STDIN_FILENO;
  int out = STDOUT_FILENO;
  int wake_read = -1;
  int wake_write = -1;
  termios saved{};
  std::atomic<bool> raw{false};  // the terminal needs giving back
  std::atomic<unsigned> events{0};
  std::atomic<int> term_signal{0};
  std::atomic<bool> suspend{false};
  std::atomic<bool> resumed{false};
  PosixTerminal* active = nullptr;
};
Shared shared;
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

// Async-signal-safe: the precomputed bytes and the saved settings.
void emergency_restore() {
  if (!shared.raw.exchange(false)) return;
  ssize_t ignored = ::write(shared.out, EmergencyBytes, sizeof EmergencyBytes - 1);
  (void)ignored;
  ::tcsetattr(shared.in, TCSANOW, &shared.saved);
}

[[noreturn]] void die_by(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // a signal whose default is to go on
}

void wake() {
  const char byte = 0;
  ssize_t ignored = ::write(shared.wake_write, &byte, 1);
  (void)ignored;
}

extern "C" void on_signal(int sig) {
  const int saved_errno = errno;
  switch (sig) {
    case SIGINT:
      shared.events.fetch_or(term_event::BreakKey);
      break;
    case SIGWINCH:
      shared.events.fetch_or(term_event::Resize);
      break;
    case SIGTSTP:
      shared.suspend.store(true);
      break;
    case SIGCONT:
      shared.resumed.store(true);
      break;
    default:  // SIGTERM, SIGHUP, SIGQUIT
      if (shared.term_signal.exchange(sig) != 0) {
        // Asked twice: the program did not get round to stopping.
        emergency_restore();
        die_by(sig);
      }
      shared.events.fetch_or(term_event::Terminate);
      break;
  }
  wake();
  errno = saved_errno;
}

extern "C" void on_crash(int sig) {
  emergency_restore();
  die_by(sig);
}

extern "C" void restore_at_exit() {
  if (shared.active) shared.active->restore();
}

// The terminal went away (EOF, hang-up): as good as SIGHUP.
void hung_up() {
  int none = 0;
  shared.term_signal.compare_exchange_strong(none, SIGHUP);
  shared.events.fetch_or(term_event::Terminate);
}

termios raw_mode(const termios& saved, bool job_control) {
  termios raw = saved;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  // ISIG stays for Ctrl-Z alone: Ctrl-C and Ctrl-\ must arrive as keys.
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (!job_control) raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Set-up steps, each with its undo; undone in reverse.
std::vector<std::function<void()>> undo_stack;
std::size_t screen_mark = 0;  // where the screen's own steps begin
bool job_control = true;      // SIGTSTP was not ignored when we started

void unwind_to(std::size_t mark) {
  while (undo_stack.size() > mark) {
    auto step = std::move(undo_stack.back());
    undo_stack.pop_back();
    step();
  }
}

bool install(int sig, void (*handler)(int), int flags, bool keep_ignored) {
  struct sigaction old {};
  ::sigaction(sig, nullptr, &old);
  // A signal the shell told us to ignore (nohup, a background job) stays so.
  if (keep_ignored && old.sa_handler == SIG_IGN) return false;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
  undo_stack.push_back([sig, old] { ::sigaction(sig, &old, nullptr); });
  return true;
}

}  // namespace

bool locale_is_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string v(value);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

bool PosixTerminal::available() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

std::unique_ptr<PosixTerminal> PosixTerminal::open(std::string& why_not) {
  if (!available()) {
    why_not = "kestra: standard input and output must be a terminal";
    return nullptr;
  }
  if (shared.active) {
    why_not = "kestra: the terminal is in use";
    return nullptr;
  }
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    why_not = std::string("kestra: cannot read the terminal settings: ") + std::strerror(errno);
    return nullptr;
  }
  int wake_pipe[2];
  if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    why_not = std::string("kestra: cannot set up the terminal: ") + std::strerror(errno);
    return nullptr;
  }

  std::unique_ptr<PosixTerminal> t(new PosixTerminal);
  t->erase_ = saved.c_cc[VERASE] != _POSIX_VDISABLE ? saved.c_cc[VERASE] : 127;
  t->utf8_ = locale_is_utf8();

  shared.saved = saved;
  shared.wake_read = wake_pipe[0];
  shared.wake_write = wake_pipe[1];
  shared.events = 0;
  shared.term_signal = 0;
  shared.suspend = false;
  shared.resumed = false;
  shared.active = t.get();
  undo_stack.push_back([wake_pipe] {
    ::close(wake_pipe[0]);
    ::close(wake_pipe[1]);
    shared.wake_read = shared.wake_write = -1;
  });

  static bool exit_hook = false;
  if (!exit_hook) exit_hook = std::atexit(restore_at_exit) == 0;

  for (int sig : TerminateSignals) install(sig, on_signal, SA_RESTART, true);
  install(SIGINT, on_signal, SA_RESTART, true);
  install(SIGWINCH, on_signal, SA_RESTART, false);
  install(SIGCONT, on_signal, SA_RESTART, false);
  job_control = install(SIGTSTP, on_signal, SA_RESTART, true);
  for (int sig : CrashSignals) install(sig, on_crash, SA_RESETHAND | SA_NODEFER, false);

  t->enter();
  if (!t->entered_) {
    why_not = std::string("kestra: cannot set up the terminal: ") + std::strerror(errno);
    t->restore();
    return nullptr;
  }
  return t;
}

PosixTerminal::~PosixTerminal() { restore(); }

void PosixTerminal::enter() {
  const termios raw = raw_mode(shared.saved, job_control);
  if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) return;
  screen_mark = undo_stack.size();
  undo_stack.push_back([] {
    shared.raw = false;
    ::tcsetattr(shared.in, TCSADRAIN, &shared.saved);
  });
  shared.raw = true;
  write_all(shared.out, EnterBytes);
  undo_stack.push_back([] { write_all(shared.out, LeaveBytes); });
  entered_ = true;
}

void PosixTerminal::leave() {
  if (!entered_) return;
  unwind_to(screen_mark);
  entered_ = false;
}

void PosixTerminal::restore() {
  if (restored_) return;
  restored_ = true;
  leave();
  unwind_to(0);
  shared.active = nullptr;
}

void PosixTerminal::suspend() {
  leave();
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);  // stops here until fg
  ::sigaction(SIGTSTP, &ours, nullptr);
  shared.resumed = false;
  enter();
}

void PosixTerminal::write(std::string_view bytes) {
  if (restored_) return;
  if (!write_all(shared.out, bytes) && (errno == EIO || errno == EPIPE)) hung_up();
}

void PosixTerminal::write_plain(std::string_view text) { write_all(shared.out, text); }

std::size_t PosixTerminal::read(char* buffer, std::size_t capacity,
                                std::optional<std::chrono::milliseconds> timeout) {
  if (restored_) return 0;
  pollfd fds[2] = {{shared.in, POLLIN, 0}, {shared.wake_read, POLLIN, 0}};
  // No timeout: asleep until a key or a signal (whose handler writes to the
  // wake pipe) comes.
  const int wait_ms =
      timeout ? static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout->count(), 0,
                                                                             MaxPollWait))
              : -1;
  if (::poll(fds, 2, wait_ms) <= 0) return 0;  // timeout, EINTR
  if (fds[1].revents & POLLIN) {
    char drain[64];
    while (::read(shared.wake_read, drain, sizeof drain) > 0) {
    }
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    const ssize_t n = ::read(shared.in, buffer, capacity);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) hung_up();
  }
  return 0;
}

TermSize PosixTerminal::size() {
  winsize ws{};
  if (::ioctl(shared.out, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    return {ws.ws_row, ws.ws_col};
  return {};
}

unsigned PosixTerminal::take_events() {
  unsigned events = 0;
  if (!restored_ && shared.suspend.exchange(false)) {
    suspend();
    events |= term_event::Redraw | term_event::Resize;
  }
  if (!restored_ && shared.resumed.exchange(false)) {
    // Stopped and continued by somebody else: whoever had the terminal
    // meanwhile may have changed its settings.
    const termios raw = raw_mode(shared.saved, job_control);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
    write_all(shared.out, EnterBytes);
    events |= term_event::Redraw | term_event::Resize;
  }
  return events | shared.events.exchange(0);
}

int PosixTerminal::terminate_signal() const { return shared.term_signal.load(); }

void reraise_signal(int signal) { die_by(signal); }

}  // namespace kestra
