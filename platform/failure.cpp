/*
 * Raises failures as exceptions and puts them into words: what() gives the message of the DOS
 * code, while system_message asks the C library about an errno.
 */
#include "platform/failure.h"

#include <cstring>

namespace kestra {

std::string_view message_text(int code) noexcept {
  switch (code) {
    case 5: return "Illegal function call";
    case 7: return "Out of memory";
    case 14: return "Out of string space";
    case 52: return "Bad file number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 61: return "Disk full";
    case 62: return "Input past end";
    case 67: return "Too many files";
    case 70: return "Disk Write Protect";
    case 71: return "Disk not Ready";
    case 72: return "Disk Media Error";
    case 75: return "Path/File Access Error";
    default: return "Unprintable error";
  }
}

// The view's data serves as a C string only because message_text returns whole string literals,
// which end in a zero byte and outlive the Failure.
const char* Failure::what() const noexcept { return message_text(code_).data(); }

void fail(int code, int place, int error) { throw Failure(code, place, error); }

namespace {

// strerror_r comes in two forms, by the C library's choice.
[[maybe_unused]] std::string chosen(const char* text, const char*) { return text; }
// A nonzero result means the lookup failed; the empty string then makes system_message build its
// own text, such as "Unknown error 9999".
[[maybe_unused]] std::string chosen(int result, const char* buffer) {
  return result == 0 ? buffer : std::string();
}

}  // namespace

std::string system_message(int error) {
  char buffer[256] = {};
  std::string text = chosen(::strerror_r(error, buffer, sizeof buffer), buffer);
  if (text.empty()) text = "Unknown error " + std::to_string(error);
  return text;
}

}  // namespace kestra
