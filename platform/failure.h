#pragma once
// A failure is raised, never returned: it carries the error code that the
// user sees as a message and the number of the place that raised it, so a
// report reads "Disk full in line 212".
#include <exception>
#include <string_view>

namespace kestra {

class Failure : public std::exception {
 public:
  Failure(int code, int place) noexcept : code_(code), place_(place) {}
  int code() const noexcept { return code_; }
  int place() const noexcept { return place_; }
  const char* what() const noexcept override;

 private:
  int code_;
  int place_;
};

[[noreturn]] void fail(int code, int place);

// The message text of an error code; "Unprintable error" for a code we do
// not know.
std::string_view message_text(int code) noexcept;

namespace error {
inline constexpr int illegal_function_call = 5;
inline constexpr int out_of_memory = 7;
inline constexpr int out_of_string_space = 14;
inline constexpr int bad_file_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int bad_file_mode = 54;
inline constexpr int file_already_open = 55;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int too_many_files = 67;
inline constexpr int disk_write_protect = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access_error = 75;
}  // namespace error

}  // namespace kestra
