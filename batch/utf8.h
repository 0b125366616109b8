#pragma once
// to-wordstar --utf8: text written by today's tools read as UTF-8 and
// turned into the code page 437 bytes that WordStar and DOS know.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "batch/spool.h"
#include "platform/host_fs.h"

namespace kestra {

// Where the input stops being convertible: a character that code page 437
// lacks, or bytes that are not UTF-8. Lines end at LF, CR or CR LF; lines
// and columns count from 1, columns in characters.
struct Utf8Problem {
  enum Kind { unmapped, invalid, cut_short };
  Kind kind = unmapped;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  char32_t code_point = 0;  // unmapped: the character
  std::uint8_t byte = 0;    // invalid: the byte that broke the sequence

  // "line 3, column 14: U+20AC is not in code page 437"
  std::string describe() const;
};

class Utf8ToCp437 {
 public:
  // Appends the code page 437 form of the next bytes to `out`; false at
  // the first problem, and then nothing more is taken.
  bool feed(std::span<const std::uint8_t> bytes, std::string& out);
  // At the end of the input: false when it ends inside a character.
  bool finish();
  const Utf8Problem& problem() const { return problem_; }

 private:
  bool character(char32_t c, std::string& out);
  bool broken(std::uint8_t byte);
  void advance(char32_t c);

  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;  // characters so far on this line
  bool after_cr_ = false;
  bool first_ = true;
  // A character in progress: continuation bytes still wanted, the bits so
  // far, and the least value its length may stand for.
  int wanted_ = 0;
  char32_t bits_ = 0;
  char32_t least_ = 0;
  Utf8Problem problem_;
};

// The whole of `in` as code page 437, written to `spool` and handed back
// ready to be read from its start. Nothing: the input has a problem, told
// in `problem`. A read failure of `in` or a failure of the spool is raised.
std::unique_ptr<HostFile> spool_as_cp437(HostFile& in, Spool& spool, Utf8Problem& problem);

}  // namespace kestra
