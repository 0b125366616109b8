#pragma once
// A program started with a standard stream closed (2>&-, >&-, <&-) would
// give that stream's number to the next file it opens, and its messages or
// output would then go into that file. So before anything else is opened,
// each closed standard descriptor gets /dev/null, and the program remembers
// that the stream was not there.
namespace kestra {

class StandardStreams {
 public:
  // Whether descriptor `fd` (0, 1 or 2) was closed when the program began.
  bool was_closed(int fd) const noexcept { return fd >= 0 && fd < 3 && closed_[fd]; }
  void set_closed(int fd) noexcept {
    if (fd >= 0 && fd < 3) closed_[fd] = true;
  }

 private:
  bool closed_[3] = {false, false, false};
};

// Gives each closed standard descriptor /dev/null; says which they were.
// Call it first, before any file or thread is made.
StandardStreams secure_standard_streams() noexcept;

}  // namespace kestra
