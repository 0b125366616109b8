#pragma once
// A failure is raised, never returned: it carries the error code that the
// user sees as a message and the number of the place that raised it, so a
// report reads "Disk full in line 212". A failure the host caused carries
// its errno too, so that the command line can name the cause in the
// system's own words.
#include <exception>
#include <string>
#include <string_view>

namespace kestra {

class Failure : public std::exception {
 public:
  Failure(int code, int place, int error = 0) noexcept
      : code_(code), place_(place), error_(error) {}
  int code() const noexcept { return code_; }
  int place() const noexcept { return place_; }
  // The errno of the host call that failed; 0 when the program refused
  // on its own (a name that is no file, an output that is an input).
  int error() const noexcept { return error_; }
  const char* what() const noexcept override;

 private:
  int code_;
  int place_;
  int error_;
};

[[noreturn]] void fail(int code, int place, int error = 0);

// The host's own words for an errno, as strerror gives them ("No such
// file or directory"); safe in any thread.
std::string system_message(int error);

// The message text of an error code; "Unprintable error" for a code we do
// not know.
std::string_view message_text(int code) noexcept;

namespace error {
inline constexpr int IllegalFunctionCall = 5;
inline constexpr int OutOfMemory = 7;
inline constexpr int OutOfStringSpace = 14;
inline constexpr int BadFileNumber = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int BadFileMode = 54;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEnd = 62;
inline constexpr int TooManyFiles = 67;
inline constexpr int DiskWriteProtect = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int DiskMediaError = 72;
inline constexpr int PathFileAccessError = 75;
}  // namespace error

}  // namespace kestra
