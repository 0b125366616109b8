#pragma once
// Where a converter's progress marks and messages go. In the interactive
// program this is the console; the batch command line counts or drops them.
#include <string_view>

namespace kestra {

class MarkSink {
 public:
  virtual ~MarkSink() = default;
  virtual void print_text(std::string_view text) = 0;
  virtual void print_line(std::string_view text) = 0;
};

// Throws the marks away.
class NullSink final : public MarkSink {
 public:
  void print_text(std::string_view) override {}
  void print_line(std::string_view) override {}
};

}  // namespace kestra
