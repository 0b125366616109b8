/*
 * Forks and executes the binary at KESTRA_BINARY, either to its end with its output gathered, or
 * left running for the caller to wait for. Both ways build the argument vector before the fork,
 * put the child's descriptors 0 to 2 in place and then exec. The first then serves the input and
 * both outputs from one poll loop and reaps the child last. A failed setup call in the parent
 * throws; in the child it exits with 126, and a failed exec with 127.
 */
#include "support/batch_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace kestra::test {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + " failed");
}

// The binary's argument vector, as execv takes it.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& args) : text_{KESTRA_BINARY} {
    text_.insert(text_.end(), args.begin(), args.end());
    // Pointers are taken only once text_ is complete, since a vector that grows may move its
    // strings. The null pointer is the end mark execv looks for.
    for (std::string& a : text_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

}  // namespace

BatchResult run_kestra(const std::vector<std::string>& args, const BatchRunOptions& options) {
  // A program that stops reading its input must not take the test with it.
  ::signal(SIGPIPE, SIG_IGN);
  int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
  // The child keeps only the copies dup2 makes. Were the write end to survive the exec, the child
  // would hold its own input open and never read its end.
  if (options.input_pipe) check(::pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
  check(::pipe2(out_pipe, O_CLOEXEC) == 0 && ::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");

  const Argv argv(args);
  const pid_t pid = ::fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    // Before the files are opened, so relative input and output names are looked up in this
    // directory.
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
    for (const std::string& setting : options.environment) {
      const std::size_t eq = setting.find('=');
      const std::string name = setting.substr(0, eq), value = setting.substr(eq + 1);
      if (value.empty()) ::unsetenv(name.c_str());
      else ::setenv(name.c_str(), value.c_str(), 1);
    }
    int in = in_pipe[0];
    if (!options.input_pipe) {
      const std::string name = options.input_file.empty() ? "/dev/null" : options.input_file;
      in = ::open(name.c_str(), O_RDONLY);
    }
    int out = out_pipe[1];
    if (!options.output_file.empty())
      out = ::open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err_pipe[1], 2) < 0)
      ::_exit(126);
    // The groups go first: once setuid has given up root, they can no longer be changed. The files
    // above are already open, with the rights of the starting user.
    if (options.user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 || ::setuid(*options.user) != 0))
      ::_exit(126);
    for (const int fd : options.closed) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(KESTRA_BINARY, argv.get());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (options.input_pipe) ::close(in_pipe[0]);

  BatchResult result;
  std::string_view to_send = options.input_pipe ? std::string_view(*options.input_pipe) : "";
  int send_fd = options.input_pipe ? in_pipe[1] : -1;
  // With nothing to send, closing at once lets the child read end of file.
  if (send_fd >= 0 && to_send.empty()) {
    ::close(send_fd);
    send_fd = -1;
  }
  int open_reads = 2;
  while (open_reads > 0 || send_fd >= 0) {
    // poll skips a negative descriptor and leaves its revents 0, so a finished stream stays in its
    // place as -1.
    pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {send_fd, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      check(false, "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
        --open_reads;
      }
    }
    if (send_fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::write(send_fd, to_send.data(), std::min<std::size_t>(to_send.size(), 65536));
      if (n > 0) to_send.remove_prefix(static_cast<std::size_t>(n));
      // With SIGPIPE ignored, a closed reader shows as an error here. The unsent rest is dropped,
      // and the loop goes on reading the outputs.
      if (n < 0 && errno != EINTR && errno != EAGAIN) to_send = {};  // the reader went away
      if (to_send.empty()) {
        ::close(send_fd);
        send_fd = -1;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

Background start_kestra(const std::vector<std::string>& args, const BackgroundOptions& options) {
  int feed[2] = {-1, -1};
  if (options.input_pipe) check(::pipe2(feed, O_CLOEXEC) == 0, "pipe");
  const Argv argv(args);
  Background started;
  started.pid = ::fork();
  check(started.pid >= 0, "fork");
  if (started.pid == 0) {
    const int in = options.input_pipe ? feed[0] : ::open(options.input_file.c_str(), O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    const int err = options.error_file.empty()
                        ? 2
                        : ::open(options.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
      ::_exit(126);
    // An ignored signal stays ignored across an exec, so one ignored by this process would
    // otherwise not stop the child.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, SIG_DFL);
    ::execv(KESTRA_BINARY, argv.get());
    ::_exit(127);
  }
  if (options.input_pipe) {
    ::close(feed[0]);
    started.feed = feed[1];
  }
  return started;
}

}  // namespace kestra::test
