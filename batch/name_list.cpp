#include "batch/name_list.h"

#include <cstring>

namespace kestra {
namespace {

// A read fills its block unless the list ends first, so from a pipe each
// block waits for the writer: small enough that names from a slow `find`
// come through soon, large enough to take a long list in few calls.
constexpr std::size_t BlockSize = 16 * 1024;

}  // namespace

NameList::NameList(HostFile& list, bool nul_separated)
    : list_(list), separator_(nul_separated ? 0 : '\n'), block_(BlockSize) {}

bool NameList::fill() {
  if (at_end_ || error_ != 0) return false;
  const IoResult r = list_.read(block_);
  at_ = 0;
  end_ = r.bytes;
  if (r.error != 0) error_ = r.error;
  else if (r.bytes < block_.size()) at_end_ = true;
  return end_ > 0;
}

NameList::Next NameList::next(std::string& name) {
  while (true) {
    name.clear();
    bool started = false;  // bytes of an entry seen, or its separator
    bool too_long = false;
    bool holds_nul = false;
    bool ended = false;
    while (!ended) {
      if (at_ == end_ && !fill()) break;
      started = true;
      const std::uint8_t* from = block_.data() + at_;
      const auto* stop =
          static_cast<const std::uint8_t*>(std::memchr(from, separator_, end_ - at_));
      const std::size_t length = stop != nullptr ? static_cast<std::size_t>(stop - from) : end_ - at_;
      if (separator_ != 0 && std::memchr(from, 0, length) != nullptr) holds_nul = true;
      if (name.size() + length > MaxName) too_long = true;
      if (!too_long && !holds_nul) name.append(reinterpret_cast<const char*>(from), length);
      at_ += length;
      if (stop != nullptr) {
        ++at_;
        ended = true;
      }
    }
    // A name ended before the failure is still given; the failure comes
    // next.
    if (!ended && error_ != 0) return Next::failed;
    if (!started) return Next::end;
    ++entry_;
    if (holds_nul) return Next::holds_nul;
    if (too_long) return Next::too_long;
    if (!name.empty()) return Next::name;
    ++empty_;
  }
}

}  // namespace kestra
