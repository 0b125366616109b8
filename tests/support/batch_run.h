#pragma once
// Runs the built kestra binary as a script would: arguments, bytes on
// standard input (through a pipe, or from a file), and what it writes on
// standard output and standard error, with its exit status. Or starts it in
// the background, for a test that watches or signals it while it runs.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestra::test {

struct BatchResult {
  int status = -1;  // the exit status; 128 + n for a death by signal n
  std::string out;
  std::string err;
};

struct BatchRunOptions {
  std::string directory;                  // the working directory; "" keeps ours
  std::optional<std::string> input_pipe;  // these bytes through a pipe
  std::string input_file;                 // else this file (default /dev/null)
  std::string output_file;                // standard output to this file, not captured
  std::vector<std::string> environment;   // "NAME=value" set for the run ("NAME=" unsets)
  std::vector<int> closed;                // standard descriptors the run starts without
  std::optional<unsigned> user;           // run as this user (and group), with no other groups
};

inline BatchRunOptions in_directory(std::string directory) {
  BatchRunOptions o;
  o.directory = std::move(directory);
  return o;
}
inline BatchRunOptions from_pipe(std::string bytes) {
  BatchRunOptions o;
  o.input_pipe = std::move(bytes);
  return o;
}
inline BatchRunOptions from_file(std::string path) {
  BatchRunOptions o;
  o.input_file = std::move(path);
  return o;
}
inline BatchRunOptions with_environment(std::vector<std::string> settings) {
  BatchRunOptions o;
  o.environment = std::move(settings);
  return o;
}
inline BatchRunOptions without(std::vector<int> descriptors) {
  BatchRunOptions o;
  o.closed = std::move(descriptors);
  return o;
}
inline BatchRunOptions as_user(unsigned uid) {
  BatchRunOptions o;
  o.user = uid;
  return o;
}
inline BatchRunOptions to_file(std::string path) {
  BatchRunOptions o;
  o.output_file = std::move(path);
  return o;
}

BatchResult run_kestra(const std::vector<std::string>& args, const BatchRunOptions& options = {});

// What the binary started in the background is given. Its standard output
// goes nowhere, and its stop signals have their default action whatever
// this process was started with.
struct BackgroundOptions {
  bool input_pipe = false;               // standard input from a pipe the test writes to
  std::string input_file = "/dev/null";  // else from this file
  std::string error_file;                // standard error to this file, made anew; "" keeps ours
};

struct Background {
  pid_t pid = -1;  // for the test to wait for
  int feed = -1;   // with input_pipe, the end the test writes to and closes
};

Background start_kestra(const std::vector<std::string>& args, const BackgroundOptions& options = {});

}  // namespace kestra::test
