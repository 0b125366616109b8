#include "platform/failure.h"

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

const char* Failure::what() const noexcept { return message_text(code_).data(); }

void fail(int code, int place) { throw Failure(code, place); }

}  // namespace kestra
