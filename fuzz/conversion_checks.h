#pragma once
// What must hold for any input file, whatever its bytes: the properties that
// the fuzz targets for the input channel and the two converters check, and
// that tests/test_fuzz_regressions.cpp checks again on every kept input.
// Each check takes the fuzzer's bytes and returns "" when all holds, or a
// description of the first thing that did not.
//
// The first bytes of a case are settings, the rest is the input file:
//   soften, neuter: byte 0 bits 0-2 the small block (128 to 1024), bits 3-5
//     the options of the disk-full run (neuter only: soften runs every
//     input with both line-end rules); bytes 1-2 the disk's size (little
//     endian, in bytes).
//   channel: byte 0 the block (bits 0-3: 0 the default, else 128 x n), byte
//     1 bit 0 whether reads fail, bytes 2-3 where they begin to fail, byte 4
//     n, then n bytes of operations (bits 0-1 which one; for read_line bit
//     2 the line ends).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "from_wordstar/neuter.h"
#include "platform/failure.h"
#include "platform/mark_sink.h"
#include "platform/streams.h"
#include "support/memory_files.h"
#include "support/record_model.h"
#include "support/reference_models.h"
#include "to_wordstar/soften.h"

namespace kestra::fuzz {

// Bytes for a message: printable ASCII as it is, the rest as \xNN, cut
// after `limit` bytes.
inline std::string shown(std::string_view bytes, std::size_t limit = 160) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(static_cast<char>(b));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// Where two byte strings first differ, for a message.
inline std::string difference(std::string_view what, std::string_view got, std::string_view want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  const std::size_t from = i > 20 ? i - 20 : 0;
  return std::string(what) + " differs at byte " + std::to_string(i) + " of " +
         std::to_string(got.size()) + " (expected " + std::to_string(want.size()) +
         ")\n  got:  " + shown(got.substr(std::min(from, got.size()), 60)) +
         "\n  want: " + shown(want.substr(std::min(from, want.size()), 60));
}

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The marks as the progress line gets them; print_line ends with "\n".
class MarkLog final : public MarkSink {
 public:
  void print_text(std::string_view text) override { marks.append(text); }
  void print_line(std::string_view text) override {
    marks.append(text);
    marks.push_back('\n');
  }
  std::string marks;
};

// One input file through a converter into a memory disk.
struct Converted {
  std::string file;  // what reached the disk, after the close
  std::string marks;
  std::uint64_t written = 0;  // the bytes handed to the output, end marker not counted
  int failure = 0;            // the failure raised, if any
  std::string unexpected;     // any other exception
};

using ConvertFn = std::function<void(InputStream&, OutputStream&, MarkSink&)>;

inline Converted convert(std::string_view input, std::size_t block_size, const ConvertFn& run,
                         std::optional<std::uint64_t> capacity = {}) {
  Converted c;
  try {
    InputStream in(std::make_unique<test::MemoryInput>(input), block_size);
    OutputStream out(std::make_unique<test::MemoryOutput>(c.file, capacity), block_size);
    MarkLog log;
    try {
      run(in, out, log);
    } catch (...) {
      c.marks = log.marks;
      throw;
    }
    c.marks = log.marks;
    c.written = out.bytes_written();
    out.close();
  } catch (const Failure& f) {
    c.failure = f.code();
  } catch (const std::exception& e) {
    c.unexpected = e.what();
  } catch (...) {
    c.unexpected = "an exception that is not a std::exception";
  }
  return c;
}

// The file that closing an output leaves after `written`: one more 0x1A,
// then the last record whole, its unwritten places as the record buffer
// held them (0x00 in the first record, else the record before).
inline std::string closed_file(std::string_view written) {
  std::string file(written);
  file.push_back('\x1A');
  const std::size_t last = (file.size() - 1) / RecordSize * RecordSize;
  for (std::size_t i = file.size(); i < last + RecordSize; ++i)
    file.push_back(last == 0 ? '\0' : file[i - RecordSize]);
  return file;
}

// The input data as every read sees them: the file filled with 0x00 to a
// whole record, up to the first 0x1A.
inline std::string delivered(std::string_view file) {
  std::string data(file);
  data.resize((data.size() + RecordSize - 1) / RecordSize * RecordSize, '\0');
  return data.substr(0, data.find('\x1A'));
}

inline bool is_subsequence(std::string_view part, std::string_view whole) {
  std::size_t i = 0;
  for (char c : whole)
    if (i < part.size() && part[i] == c) ++i;
  return i == part.size();
}

inline std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size()))
    ++n;
  return n;
}

// What every output must look like on the disk, and its data.
inline std::string check_closed(const Converted& c, std::string_view what) {
  if (!c.unexpected.empty()) return std::string(what) + ": unexpected exception: " + c.unexpected;
  if (c.failure != 0) return std::string(what) + ": failure " + std::to_string(c.failure);
  if (c.written >= c.file.size()) return std::string(what) + ": the file is shorter than the data";
  const std::string want = closed_file(std::string_view(c.file).substr(0, c.written));
  if (c.file != want) return difference(std::string(what) + ": the closed file", c.file, want);
  return {};
}

// A disk of `capacity` bytes: a run that does not fit fails with "Disk full"
// and leaves the whole records that fitted, no end marker; one that fits is
// the same as on an empty disk.
inline std::string check_disk_full(const Converted& full, const Converted& c,
                                   std::uint64_t capacity) {
  if (!c.unexpected.empty()) return "disk full: unexpected exception: " + c.unexpected;
  if (full.file.size() <= capacity) {
    if (c.failure != 0)
      return "disk full: failure " + std::to_string(c.failure) + " though the file fits";
    if (c.file != full.file) return difference("disk full: a file that fits", c.file, full.file);
    return {};
  }
  if (c.failure != error::DiskFull)
    return "disk full: failure " + std::to_string(c.failure) + " instead of 61 on a disk of " +
           std::to_string(capacity) + " bytes";
  const std::size_t whole = static_cast<std::size_t>(capacity / RecordSize * RecordSize);
  const std::string want = full.file.substr(0, whole);
  if (c.file != want) return difference("disk full: the records kept", c.file, want);
  if (full.marks.compare(0, c.marks.size(), c.marks) != 0)
    return "disk full: the marks are not the start of a full run's marks";
  return {};
}

// The block of the main runs: larger than any case, like the program's
// own, but small enough that a run costs little.
inline constexpr std::size_t LargeBlock = 64 * 1024;

struct Settings {
  std::size_t small_block = RecordSize;
  unsigned fault_options = 0;  // 0 to 7, see options_of
  std::uint64_t capacity = 0;
  std::string_view file;
};

inline Settings settings_of(std::span<const std::uint8_t> data) {
  const auto at = [&](std::size_t i) -> unsigned { return i < data.size() ? data[i] : 0; };
  Settings s;
  s.small_block = RecordSize * (1 + (at(0) & 7));
  s.fault_options = (at(0) >> 3) & 7;
  s.capacity = at(1) | (at(2) << 8);
  s.file = as_text(data.size() > 3 ? data.subspan(3) : std::span<const std::uint8_t>{});
  return s;
}

inline NeuterOptions options_of(unsigned bits) {
  return {.strip_soft_returns = (bits & 1) != 0,
          .strip_dot_commands = (bits & 2) != 0,
          .identify_codes = (bits & 4) != 0};
}

inline std::string options_name(const NeuterOptions& o) {
  return std::string(o.strip_soft_returns ? "S" : "H") + (o.strip_dot_commands ? "S" : "R") +
         (o.identify_codes ? "I" : "S");
}

// Plain to WordStar -------------------------------------------------------------

// The bytes that no rule of the plain-to-WordStar conversion adds, drops or
// moves: all but CR, LF, 0x8D, the space and 0x00.
inline std::string soften_text(std::string_view bytes) {
  std::string out;
  for (char c : bytes)
    if (c != '\r' && c != '\n' && c != '\x8D' && c != ' ' && c != '\0') out.push_back(c);
  return out;
}

// The text that soften_text finds in the output when the bytes from 80h are
// written as extended characters, 1Bh xx 1Ch.
inline std::string extended_text(std::string_view delivered) {
  std::string out;
  for (const char d : delivered) {
    if (d == '\r' || d == '\n' || d == ' ' || d == '\0') continue;
    if (static_cast<std::uint8_t>(d) < 0x80) {
      out.push_back(d);
      continue;
    }
    // soften_text leaves out an 8Dh inside a triple as it leaves out any.
    out.push_back('\x1B');
    if (d != '\x8D') out.push_back(d);
    out.push_back('\x1C');
  }
  return out;
}

// The conversion as the command line runs it, with marks that go nowhere
// (it then works a block at a time): the same file as with marks, with
// large and small blocks and on a disk that fills.
inline std::string check_soften_quietly(const Settings& s, const SoftenOptions& options,
                                        const Converted& with_marks, const std::string& name) {
  const ConvertFn quiet = [&](InputStream& in, OutputStream& out, MarkSink&) {
    NullSink nowhere;
    soften_file(in, out, options, nowhere);
  };
  for (const std::size_t block : {LargeBlock, s.small_block}) {
    const Converted c = convert(s.file, block, quiet);
    if (c.file != with_marks.file || c.failure != with_marks.failure)
      return difference(name + " without marks, " + std::to_string(block) + "-byte blocks", c.file,
                        with_marks.file);
  }
  Converted full = with_marks;
  full.marks.clear();
  if (std::string p = check_disk_full(full, convert(s.file, s.small_block, quiet, s.capacity), s.capacity);
      !p.empty())
    return name + " without marks: " + p;
  return {};
}

// to-wordstar --utf8's form: the same as the classic one for input without
// bytes from 80h; each such byte in a triple; the same with small blocks.
inline std::string check_soften_extended(const Settings& s, bool lf_ends_line, const Converted& classic) {
  const std::string name = std::string(lf_ends_line ? "soften with LF line ends" : "soften") +
                           " and extended characters";
  const ConvertFn run = [&](InputStream& in, OutputStream& out, MarkSink& marks) {
    soften_file(in, out, {.lf_ends_line = lf_ends_line, .extended_characters = true}, marks);
  };
  const Converted c = convert(s.file, LargeBlock, run);
  if (std::string p = check_closed(c, name); !p.empty()) return p;
  const std::string_view written = std::string_view(c.file).substr(0, c.written);
  if (written.empty() || written.back() != '\x1A' || written.find('\x1A') != written.size() - 1)
    return name + ": the data do not end with their one end marker: " + shown(written);
  const std::string input = delivered(s.file);
  const bool high = std::any_of(input.begin(), input.end(),
                                [](char b) { return static_cast<std::uint8_t>(b) >= 0x80; });
  if (!high && (c.file != classic.file || c.marks != classic.marks))
    return difference(name + ": without bytes from 80h, against the classic form", c.file,
                      classic.file);
  const std::string text = soften_text(written.substr(0, written.size() - 1));
  if (text != extended_text(input))
    return difference(name + ": the text (line ends, spaces and 0x00 left out)", text,
                      extended_text(input));
  const test::ByTheRules want =
      test::soften_by_the_rules(s.file, {.lf_ends_line = lf_ends_line, .extended_characters = true});
  if (written != want.written) return difference(name + ": against the rules", written, want.written);
  if (c.marks != want.marks) return difference(name + ": the marks", c.marks, want.marks);
  const Converted small = convert(s.file, s.small_block, run);
  if (small.file != c.file || small.marks != c.marks)
    return difference(name + ": with " + std::to_string(s.small_block) + "-byte blocks", small.file,
                      c.file);
  if (std::string p = check_soften_quietly(s, {.lf_ends_line = lf_ends_line, .extended_characters = true}, c, name);
      !p.empty())
    return p;
  // The same text decoded by to-wordstar --utf8: each byte from 80h
  // in its triple already, and after the text the byte that says whether
  // its bare bytes fill their last record.
  std::string triples;
  for (const char b : s.file) {
    if (static_cast<std::uint8_t>(b) >= 0x80) triples += std::string{'\x1B', b, '\x1C'};
    else triples += b;
  }
  triples += s.file.size() % RecordSize == 0 ? '\x1A' : '\0';
  const SoftenOptions decoded{.lf_ends_line = lf_ends_line, .extended_characters = true, .triples_written = true};
  const ConvertFn from_triples = [&](InputStream& in, OutputStream& out, MarkSink& marks) {
    soften_file(in, out, decoded, marks);
  };
  const ConvertFn from_triples_quietly = [&](InputStream& in, OutputStream& out, MarkSink&) {
    NullSink nowhere;
    soften_file(in, out, decoded, nowhere);
  };
  for (const std::size_t block : {LargeBlock, s.small_block}) {
    const Converted t = convert(triples, block, from_triples);
    if (t.file != c.file || t.marks != c.marks)
      return difference(name + ": decoded as triples, " + std::to_string(block) + "-byte blocks", t.file, c.file);
    const Converted q = convert(triples, block, from_triples_quietly);
    if (q.file != c.file)
      return difference(name + ": decoded as triples without marks, " + std::to_string(block) + "-byte blocks",
                        q.file, c.file);
  }
  return {};
}

inline std::string check_soften(std::span<const std::uint8_t> data) {
  const Settings s = settings_of(data);
  for (const bool lf_ends_line : {false, true}) {
    const std::string name = lf_ends_line ? "soften with LF line ends" : "soften";
    const ConvertFn run = [&](InputStream& in, OutputStream& out, MarkSink& marks) {
      soften_file(in, out, {.lf_ends_line = lf_ends_line}, marks);
    };
    const Converted c = convert(s.file, LargeBlock, run);
    if (std::string p = check_closed(c, name); !p.empty()) return p;
    const std::string_view written = std::string_view(c.file).substr(0, c.written);
    if (written.empty() || written.back() != '\x1A' || written.find('\x1A') != written.size() - 1)
      return name + ": the data do not end with their one end marker: " + shown(written);

    const std::string text = soften_text(written.substr(0, written.size() - 1));
    if (text != soften_text(delivered(s.file)))
      return difference(name + ": the text (line ends, spaces and 0x00 left out)", text,
                        soften_text(delivered(s.file)));

    const test::ByTheRules want = test::soften_by_the_rules(s.file, {.lf_ends_line = lf_ends_line});
    if (written != want.written) return difference(name + ": against the rules", written, want.written);
    if (c.marks != want.marks) return difference(name + ": the marks", c.marks, want.marks);

    const Converted small = convert(s.file, s.small_block, run);
    if (small.file != c.file || small.marks != c.marks)
      return difference(name + ": with " + std::to_string(s.small_block) + "-byte blocks",
                        small.file, c.file);

    if (std::string p = check_disk_full(c, convert(s.file, s.small_block, run, s.capacity), s.capacity);
        !p.empty())
      return name + ": " + p;

    if (std::string p = check_soften_quietly(s, {.lf_ends_line = lf_ends_line}, c, name); !p.empty())
      return p;
    if (std::string p = check_soften_extended(s, lf_ends_line, c); !p.empty()) return p;
  }
  return {};
}

// WordStar to plain ----------------------------------------------------------

// A byte that the pass writes as plain text: 0x20 to 0x7F, and the form
// feed while codes are not shown. CR and LF come only as CR LF pairs.
inline bool plain_output_byte(std::uint8_t b, const NeuterOptions& o) {
  return (b >= 0x20 && b < 0x80) || (b == 0x0C && !o.identify_codes);
}

struct NeuterInput {
  // The printable bytes that the pass keeps, in their order, without the
  // space (tabs and ^O become spaces): bit 7 cleared, 0x21 to 0x7F, and the
  // "-" of a soft hyphen while soft returns are forced hard.
  std::string text;
  // The bytes after a stripped soft return other than its LF, which are
  // written exactly as read.
  std::string kept_as_read;
};

inline NeuterInput neuter_input(std::string_view data, const NeuterOptions& o) {
  NeuterInput in;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto raw = static_cast<std::uint8_t>(data[i]);
    if (raw == 0x8D && o.strip_soft_returns) {
      if (++i == data.size()) break;
      const auto next = static_cast<std::uint8_t>(data[i]);
      if (next == 0x0A || next == 0x8A) continue;
      in.kept_as_read.push_back(static_cast<char>(next));
      if (next > 0x20 && next < 0x80) in.text.push_back(static_cast<char>(next));
      continue;
    }
    const auto b = static_cast<std::uint8_t>(raw & 0x7F);
    if (b > 0x20)
      in.text.push_back(static_cast<char>(b));
    else if (b == 0x1F && !o.strip_soft_returns)
      in.text.push_back('-');
  }
  return in;
}

inline std::string neuter_output_text(std::string_view body) {
  std::string out;
  for (char ch : body) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b > 0x20 && b < 0x80) out.push_back(ch);
  }
  return out;
}

// The marks without the long-line warning, which comes at most once.
inline std::string marks_without_warning(std::string marks, std::string& problem) {
  static constexpr std::string_view WarningStart = "\n  The input has reached 248 bytes";
  static constexpr std::string_view WarningEnd =
      "Every * in the progress line indicates an occurrence. \n";
  const std::size_t at = marks.find(WarningStart);
  if (at == std::string::npos) return marks;
  const std::size_t end = marks.find(WarningEnd, at);
  if (end == std::string::npos) {
    problem = "neuter: a broken long-line warning";
    return marks;
  }
  marks.erase(at, end + WarningEnd.size() - at);
  if (marks.find(WarningStart) != std::string::npos) problem = "neuter: the long-line warning came twice";
  return marks;
}

inline std::string check_neuter_output(const Converted& c, std::string_view data,
                                       const NeuterOptions& o) {
  const std::string name = "neuter " + options_name(o);
  if (std::string p = check_closed(c, name); !p.empty()) return p;
  const std::string_view written = std::string_view(c.file).substr(0, c.written);
  constexpr std::string_view Tail = "\r\n\x1A\r\n";
  if (written.size() < Tail.size() || written.substr(written.size() - Tail.size()) != Tail)
    return name + ": the data do not end with CR LF 0x1A CR LF: " + shown(written);
  const std::string_view body = written.substr(0, written.size() - 3);

  // Only plain bytes and CR LF pairs, but for the bytes kept as read.
  const NeuterInput in = neuter_input(data, o);
  std::string odd, odd_wanted;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(body[i]);
    const bool pair = (b == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ||
                      (b == '\n' && i > 0 && body[i - 1] == '\r');
    if (!pair && !plain_output_byte(b, o)) odd.push_back(static_cast<char>(b));
  }
  for (char ch : in.kept_as_read)
    if (!plain_output_byte(static_cast<std::uint8_t>(ch), o)) odd_wanted.push_back(ch);
  if (odd != odd_wanted)
    return name + ": bytes that are neither plain text nor line ends: " + shown(odd) +
           ", expected only " + shown(odd_wanted) + " kept after soft returns";

  std::string problem;
  const std::string marks = marks_without_warning(c.marks, problem);
  if (!problem.empty()) return problem;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const char m = marks[i];
    const bool ok =
        m == 'H' || m == '*' || (m == 's' && o.strip_soft_returns) ||
        ((m == 'm' || m == 'j') && o.identify_codes) ||
        (m == '?' && o.strip_soft_returns && i + 1 < marks.size() && marks[i + 1] == '\n') ||
        (m == '\n' && i > 0 && marks[i - 1] == '?');
    if (!ok) return name + ": mark " + shown(marks.substr(i, 1)) + " in " + shown(marks);
  }
  // Every line end written gets its "H", but the one after the end marker.
  if (count(marks, "H") + 1 != count(written, "\r\n"))
    return name + ": " + std::to_string(count(marks, "H")) + " marks H for " +
           std::to_string(count(written, "\r\n")) + " line ends";
  if (count(marks, "?") != in.kept_as_read.size())
    return name + ": " + std::to_string(count(marks, "?")) + " marks ? for " +
           std::to_string(in.kept_as_read.size()) + " soft returns without their LF";

  const std::string& in_text = in.text;
  const std::string out_text = neuter_output_text(body);
  if (!o.identify_codes && !o.strip_dot_commands && out_text != in_text)
    return difference(name + ": the printable text", out_text, in_text);
  if (!o.identify_codes && o.strip_dot_commands && !is_subsequence(out_text, in_text))
    return name + ": text that the input does not hold, in that order: " + shown(out_text);
  if (o.identify_codes && !o.strip_dot_commands && !is_subsequence(in_text, out_text))
    return name + ": the input's text is not all in the output: " + shown(out_text);
  return {};
}

inline std::string check_neuter(std::span<const std::uint8_t> data) {
  const Settings s = settings_of(data);
  const std::string input = delivered(s.file);
  Converted fault_free;
  for (unsigned bits = 0; bits < 8; ++bits) {
    const NeuterOptions o = options_of(bits);
    NeuterState state;
    // One state for every file of a cycle, reset per file as the cycle does.
    const ConvertFn run = [&](InputStream& in, OutputStream& out, MarkSink& marks) {
      reset_for_file(state);
      neuter_file(in, out, o, state, marks);
    };
    const Converted c = convert(s.file, LargeBlock, run);
    if (std::string p = check_neuter_output(c, input, o); !p.empty()) return p;
    const test::ByTheRules want = test::neuter_by_the_rules(s.file, o);
    const std::string_view written = std::string_view(c.file).substr(0, c.written);
    if (written != want.written)
      return difference("neuter " + options_name(o) + ": against the rules", written, want.written);
    if (c.marks != want.marks)
      return difference("neuter " + options_name(o) + ": the marks", c.marks, want.marks);
    const Converted small = convert(s.file, s.small_block, run);
    if (small.file != c.file || small.marks != c.marks)
      return difference("neuter " + options_name(o) + ": with " + std::to_string(s.small_block) +
                            "-byte blocks (or as the next file of a cycle)",
                        small.file, c.file);
    // With the marks thrown away, as the command line runs it.
    const ConvertFn quietly = [&](InputStream& in, OutputStream& out, MarkSink&) {
      NullSink none;
      reset_for_file(state);
      neuter_file(in, out, o, state, none);
    };
    for (const std::size_t block : {LargeBlock, s.small_block}) {
      const Converted q = convert(s.file, block, quietly);
      if (q.file != c.file)
        return difference("neuter " + options_name(o) + ": with the marks thrown away, " +
                              std::to_string(block) + "-byte blocks",
                          q.file, c.file);
    }
    if (bits == s.fault_options) {
      for (const ConvertFn* way : {&run, &quietly}) {
        if (std::string p =
                check_disk_full(c, convert(s.file, s.small_block, *way, s.capacity), s.capacity);
            !p.empty())
          return "neuter " + options_name(o) + (way == &run ? ": " : ", marks thrown away: ") + p;
      }
    }
  }
  return {};
}

// The input channel -----------------------------------------------------------

// The channel's reads against the record model, one operation at a time,
// in blocks of any size and with reads that fail part way. A failing read
// may only show where the model's data end: the channel then raises "Disk
// Media Error" where the model would report the end.
inline std::string check_channel(std::span<const std::uint8_t> data) {
  const auto at = [&](std::size_t i) -> unsigned { return i < data.size() ? data[i] : 0; };
  const std::size_t block = (at(0) & 15) == 0 ? DefaultBlockSize : RecordSize * (at(0) & 15);
  const bool faulty = (at(1) & 1) != 0;
  const std::size_t fail_at = at(2) | (at(3) << 8);
  const std::size_t op_count = at(4);
  const std::size_t ops_from = std::min<std::size_t>(data.size(), 5);
  const std::size_t file_from = std::min(data.size(), ops_from + op_count);
  const std::string_view ops = as_text(data.subspan(ops_from, file_from - ops_from));
  const std::string_view file = as_text(data.subspan(file_from));

  // What the channel can read before the failing read: the whole records in front of it.
  const bool fails = faulty && fail_at < file.size();
  const std::string_view readable =
      fails ? file.substr(0, fail_at / RecordSize * RecordSize) : file;
  const bool may_fail = fails && readable.find('\x1A') == std::string_view::npos;
  test::InputRecordModel model{std::string(readable)};

  const auto failed_where_the_data_end = [&](int code, std::string_view op) -> std::string {
    if (code == error::DiskMediaError && may_fail && model.at_end()) return {};
    return "channel: failure " + std::to_string(code) + " at " + std::string(op) +
           (may_fail ? " before the readable records end" : " with no failing read");
  };

  std::unique_ptr<InputStream> in;
  try {
    const std::optional<std::size_t> failing =
        fails ? std::optional<std::size_t>(fail_at) : std::nullopt;
    in = std::make_unique<InputStream>(std::make_unique<test::MemoryInput>(file, failing), block);
  } catch (const Failure& f) {
    return failed_where_the_data_end(f.code(), "the open");
  }

  // Then the operations, and when they run out, read_line to the end.
  std::size_t steps = 0;
  const std::size_t step_limit = ops.size() + 2 * file.size() + 8;
  for (std::size_t i = 0;; ++i) {
    if (++steps > step_limit) return "channel: the data do not come to an end";
    const unsigned op = i < ops.size() ? static_cast<std::uint8_t>(ops[i]) : (i % 2 == 0 ? 0 : 1);
    const bool model_end = model.at_end();
    try {
      switch (op % 4) {
        case 0: {
          if (in->at_end() != model_end)
            return "channel: at_end is " + std::string(model_end ? "false" : "true") +
                   " after step " + std::to_string(i);
          break;
        }
        case 1: {
          // Bit 2 of the operation: a lone LF ends the line too.
          const LineEnd ends = (op & 4) != 0 ? LineEnd::cr_or_lf : LineEnd::cr;
          int want_failure = 0;
          std::string want;
          try {
            want = model.read_line(ends);
          } catch (const Failure& f) {
            want_failure = f.code();
          }
          int got_failure = 0;
          std::string got;
          try {
            got = in->read_line(ends);
          } catch (const Failure& f) {
            got_failure = f.code();
            if (got_failure != want_failure) throw;
          }
          if (got_failure != want_failure)
            return "channel: read_line did not fail with " + std::to_string(want_failure);
          if (got != want)
            return difference("channel: read_line at step " + std::to_string(i), got, want);
          break;
        }
        case 2: {
          const std::uint8_t want = model.read_char();
          const std::uint8_t got = in->read_char();
          if (got != want)
            return "channel: read_char gave " + std::to_string(got) + " instead of " +
                   std::to_string(want);
          break;
        }
        case 3: {
          // The converters' fast path: what is in hand, taken in part.
          const std::span<const std::uint8_t> hand = in->available();
          if (hand.empty() != model_end)
            return "channel: available() is empty exactly when at the end, not so";
          const std::size_t n = std::min<std::size_t>(hand.size(), op / 4 + 1);
          for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t want = model.read_char();
            if (hand[k] != want)
              return "channel: available() shows " + std::to_string(hand[k]) + " where " +
                     std::to_string(want) + " comes";
          }
          in->consume(n);
          break;
        }
      }
    } catch (const Failure& f) {
      if (std::string p = failed_where_the_data_end(f.code(), "step " + std::to_string(i));
          !p.empty())
        return p;
      return {};
    }
    if (i >= ops.size() && model_end) break;
  }
  try {
    if (!in->at_end()) return "channel: not at the end when the model is";
    if (in->read_char() != 0x1A) return "channel: read_char at the end is not 0x1A";
    in->read_line();
    return "channel: read_line at the end did not fail";
  } catch (const Failure& f) {
    if (f.code() != error::InputPastEnd) return failed_where_the_data_end(f.code(), "the end");
  }

  // The output side: the same bytes written in pieces of every size come
  // out as the record model writes them.
  std::string file_out;
  {
    OutputStream out(std::make_unique<test::MemoryOutput>(file_out), block);
    test::OutputRecordModel model_out;
    std::size_t from = 0;
    for (std::size_t i = 0; from < file.size() && i < 4 * file.size(); ++i) {
      const unsigned op = ops.empty() ? 7 : static_cast<std::uint8_t>(ops[i % ops.size()]);
      // write_line may write no text at all, only its line end.
      const std::string piece(file.substr(from, op / 3 + (op % 3 == 0 ? 0 : 1)));
      from += piece.size();
      switch (op % 3) {
        case 0:
          out.write_line(piece);
          model_out.write_text(piece + "\r\n");
          break;
        case 1:
          out.write_text(piece);
          model_out.write_text(piece);
          break;
        case 2:
          for (char ch : piece) out.write_byte(static_cast<std::uint8_t>(ch));
          model_out.write_text(piece);
          break;
      }
    }
    out.close();
    const std::string want = model_out.close();
    if (file_out != want) return difference("channel: the output file", file_out, want);
  }
  return {};
}

}  // namespace kestra::fuzz
