#pragma once
// to-wordstar --utf8: text written by today's tools read as UTF-8 and
// turned into the code page 437 bytes that WordStar and DOS know.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "batch/spool.h"
#include "batch/utf8_runs.h"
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

// Runs of ASCII, most of today's text, are found many bytes at a time and
// copied as they are, and the characters beyond it decoded as they come
// (utf8_runs.h); only what those leave is looked at byte by byte. Lines,
// wanted only for a problem, are counted on the way; the column where a
// piece of text ends, from its last line.
class Utf8ToCp437 {
 public:
  Utf8ToCp437() = default;
  // Triples: each character from 80h is written as WordStar writes it,
  // 1Bh xx 1Ch, so that the softener that reads the text has only to copy
  // it. Lines and columns still count characters. `way`: one of
  // utf8_ways(), the widest when not given.
  explicit Utf8ToCp437(bool triples) : triples_(triples) {}
  Utf8ToCp437(bool triples, const Utf8Way& way) : triples_(triples), way_(&way) {}

  // The room that `convert` may need for n bytes: as many (no character
  // takes more) or, with triples, half as many again, and a character
  // begun before them.
  std::size_t room(std::size_t n) const { return triples_ ? n + n / 2 + 4 : n; }
  // The most bytes whose room() is at most `space`.
  std::size_t fitting(std::size_t space) const {
    if (!triples_) return space;
    if (space <= 4) return 0;
    std::size_t n = (space - 4) * 2 / 3 + 1;
    while (n > 0 && room(n) > space) --n;
    return n;
  }
  // Writes the code page 437 form of the next bytes to `out`, which has
  // room(size) bytes, and says how many it wrote. At the first problem it
  // stops, and takes nothing more.
  std::size_t convert(std::span<const std::uint8_t> bytes, std::uint8_t* out);
  // The same, appended to `out`; false at the first problem.
  bool feed(std::span<const std::uint8_t> bytes, std::string& out);
  // At the end of the input: false when it ends inside a character.
  bool finish();
  // With triples, after the end: what follows the text so that a reader
  // of records ends it as it would end the text's bare bytes. The last
  // record of those is filled with 00h bytes, which make one more empty
  // line after a line end at the very end; the triples move where that
  // record ends. So a 00h follows when the bare bytes do not fill their
  // last record, and a 1Ah, which ends the text before any filling, when
  // they do. Writes that byte to `out` (which has room for it when it had
  // room for the bytes converted) and says how many it wrote.
  std::size_t end_of_text(std::uint8_t* out) const;
  bool stopped() const { return stopped_; }
  const Utf8Problem& problem() const { return problem_; }

 private:
  // The column after n bytes written.
  void count_columns(const std::uint8_t* bytes, std::size_t n);
  // One byte as it comes, for all that the quick paths leave; false at a
  // problem.
  bool step(std::uint8_t b, std::uint8_t*& out);
  bool character(char32_t c, std::uint8_t*& out);
  bool broken(std::uint8_t byte);
  // A character from 80h as code page 437's byte, alone or in its triple.
  void put_high(std::uint8_t byte, std::uint8_t*& out);

  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;  // characters so far on this line
  bool after_cr_ = false;
  bool first_ = true;
  // A character in progress: continuation bytes still wanted, the bits so
  // far, and the least value its length may stand for.
  int wanted_ = 0;
  char32_t bits_ = 0;
  char32_t least_ = 0;
  bool stopped_ = false;
  bool triples_ = false;
  const Utf8Way* way_ = &utf8_ways().back();
  // The bytes written, and the triples among them.
  std::uint64_t written_ = 0;
  std::uint64_t triples_written_ = 0;
  Utf8Problem problem_;
};

// The whole of `in` as code page 437 (with triples, as Utf8ToCp437 writes
// them), written to `spool` and handed back ready to be read from its
// start. Nothing: the input has a problem, told in `problem`. A read
// failure of `in` or a failure of the spool is raised.
std::unique_ptr<HostFile> spool_as_cp437(HostFile& in, Spool& spool, Utf8Problem& problem,
                                         bool triples = false);

}  // namespace kestra
