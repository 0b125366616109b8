#pragma once
// The names of a --files-from list, read one at a time through the host
// file layer, so that a list of any length takes the memory of one name.
//
// Names end at a line end (LF), or with -0 at a NUL byte, as find -print0
// writes them. A last name without its end still counts. Empty names (an
// empty line, two NUL bytes in a row) are skipped and counted. A name is
// taken byte for byte: spaces, a CR before the LF and bytes that are no
// UTF-8 are all part of it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_file.h"

namespace kestra {

class NameList {
 public:
  // Longer than any path the host can open (PATH_MAX holds its NUL).
  static constexpr std::size_t MaxName = 4095;

  enum class Next {
    name,       // `name` holds the next name
    end,        // no more names
    failed,     // the list could not be read: error() says why
    too_long,   // this entry is longer than MaxName: no name, skipped
    holds_nul,  // this line holds a NUL byte, so it is no name (a list
                // written for -0, read without it?): skipped
  };

  NameList(HostFile& list, bool nul_separated);

  Next next(std::string& name);

  // Which entry the last one was, from 1, the empty ones counted: its line
  // number when names end at line ends.
  std::uint64_t entry() const { return entry_; }
  std::uint64_t empty_skipped() const { return empty_; }
  // The errno that stopped the reading; 0 unless next() said failed.
  int error() const { return error_; }

 private:
  bool fill();

  HostFile& list_;
  const std::uint8_t separator_;
  std::vector<std::uint8_t> block_;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  int error_ = 0;
  std::uint64_t entry_ = 0;
  std::uint64_t empty_ = 0;
};

}  // namespace kestra
