#pragma once
// What must hold for the reader for today's text and for detection,
// whatever the file: checked by the utf8_reader fuzz target and, on every
// kept input, by tests/test_reader_fuzz_inputs.cpp. "" when all holds, else
// what did not.
//
// The first four bytes of a case are settings, the rest is the file:
//   byte 0: bit 0 strip soft returns, bit 1 strip dot commands, bit 2
//     identify codes, bit 3 LF line ends (else CR LF), bit 4 comments,
//     bit 5 code page 850;
//   byte 1: the reading: 1 ws5, 2 ws4, 3 cp437, 4 utf8, anything else the
//     kind detected;
//   byte 2: the block the file is read in, 1 to 256 bytes;
//   byte 3: the notes' memory bound, 1 to 256 bytes.
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/detect.h"
#include "from_wordstar/document_info.h"
#include "from_wordstar/neuter.h"
#include "from_wordstar/utf8_reader.h"
#include "from_wordstar/utf8_scan.h"
#include "platform/channels.h"
#include "platform/failure.h"
#include "platform/mark_sink.h"
#include "support/memory_files.h"

namespace kestra::fuzz {

struct ReaderSettings {
  Utf8ReadOptions options;
  int reading = 0;
  std::size_t block = 1;
  std::size_t note_memory = 1;
  std::string_view file;
};

inline ReaderSettings reader_settings_of(std::span<const std::uint8_t> data) {
  const auto at = [&](std::size_t i) -> unsigned { return i < data.size() ? data[i] : 0; };
  ReaderSettings s;
  const unsigned bits = at(0);
  s.options.classic = {.strip_soft_returns = (bits & 1) != 0,
                       .strip_dot_commands = (bits & 2) != 0,
                       .identify_codes = (bits & 4) != 0};
  s.options.line_ends = (bits & 8) != 0 ? LineEnds::lf : LineEnds::crlf;
  s.options.comments = (bits & 16) != 0;
  s.options.code_page = (bits & 32) != 0 ? CodePage::cp850 : CodePage::cp437;
  s.reading = static_cast<int>(at(1));
  s.block = 1 + at(2);
  s.note_memory = 1 + at(3);
  if (data.size() > 4)
    s.file = {reinterpret_cast<const char*>(data.data()) + 4, data.size() - 4};
  return s;
}

struct ReaderRun {
  std::string text;
  std::vector<SequenceProblem> problems;
  DecodeStats stats;
  std::string failure;  // an exception, which no input may cause
};

// The reading of `file` from blocks of `block` bytes, with `services`:
// the problems it tells go into the run.
inline ReaderRun run_reader_with(std::string_view file, DocumentKind kind, const Utf8ReadOptions& options,
                                 std::size_t block, ReaderServices services) {
  ReaderRun run;
  try {
    services.problems = [&run](const SequenceProblem& p) { run.problems.push_back(p); };
    ByteSource source(std::make_unique<test::MemoryInput>(file), block);
    OutputStream out(std::make_unique<test::MemoryOutput>(run.text), DefaultBlockSize, OutputForm::text);
    run.stats = read_as_utf8(source, kind, out, options, services).stats;
    out.close();
  } catch (const Failure& f) {
    run.failure = "failure " + std::to_string(f.code()) + " at place " + std::to_string(f.place());
  } catch (const std::exception& e) {
    run.failure = e.what();
  }
  return run;
}

inline ReaderRun run_reader(std::string_view file, DocumentKind kind, const Utf8ReadOptions& options,
                            std::size_t block, std::size_t note_memory, bool spill) {
  ReaderServices services;
  if (spill) services.scratch = [] { return std::make_unique<test::MemoryScratch>(); };
  services.note_memory = note_memory;
  return run_reader_with(file, kind, options, block, std::move(services));
}

// Today's text: valid UTF-8, no control byte but tab, form feed and the
// line ends, no 7Fh, line ends of one kind, ended by a line end.
inline std::string check_text(std::string_view text, LineEnds ends) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t c = b[i];
    if (c >= 0x80) {
      bool incomplete = false;
      const std::size_t length = utf8_character_length({b + i, n - i}, incomplete);
      if (length == 0) return "not UTF-8 at byte " + std::to_string(i);
      i += length;
      continue;
    }
    if (c == 0x7F) return "7Fh at byte " + std::to_string(i);
    if (c < 0x20 && c != 0x09 && c != 0x0C && c != 0x0A && c != 0x0D)
      return "control byte " + std::to_string(c) + " at byte " + std::to_string(i);
    if (c == 0x0D && (ends == LineEnds::lf || i + 1 >= n || b[i + 1] != 0x0A))
      return "a CR that is no line end at byte " + std::to_string(i);
    if (c == 0x0A && ends == LineEnds::crlf && (i == 0 || b[i - 1] != 0x0D))
      return "an LF without its CR at byte " + std::to_string(i);
    ++i;
  }
  if (n > 0 && b[n - 1] != 0x0A) return "the text does not end with a line end";
  return {};
}

// The input as the classic converter's channel delivers it: the file
// filled with 00h to a whole record, up to its first 1Ah.
inline std::string channel_data(std::string_view file) {
  std::string data(file);
  data.resize((data.size() + 127) / 128 * 128, '\0');
  return data.substr(0, data.find('\x1A'));
}

// Whether the classic rules and the reader must agree on these bytes: they
// differ only on extended characters, on 7Fh, and on the byte kept as read
// after a stripped soft return.
inline bool classic_agrees(std::string_view data, const NeuterOptions& o) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(data[i]);
    if ((b & 0x7F) == 0x7F || b == 0x1B) return false;
    if (b == 0x8D && o.strip_soft_returns && i + 1 < data.size() && data[i + 1] != '\x0A' &&
        data[i + 1] != '\x8A')
      return false;
  }
  return true;
}

inline std::string classic_text(std::string_view file, const NeuterOptions& o) {
  std::string text;
  InputStream in(std::make_unique<test::MemoryInput>(file));
  OutputStream out(std::make_unique<test::MemoryOutput>(text), DefaultBlockSize, OutputForm::text);
  NeuterState state;
  reset_for_file(state);
  NullSink marks;
  neuter_file(in, out, o, state, marks);
  out.close();
  return text;
}

// The kind the case reads the file as: the one it names, or the one detected.
inline DocumentKind reading_kind(const ReaderSettings& s, DocumentKind detected) {
  switch (s.reading) {
    case 1: return DocumentKind::ws5;
    case 2: return DocumentKind::ws4;
    case 3: return DocumentKind::cp437_text;
    case 4: return DocumentKind::utf8_text;
    default: return detected;
  }
}

inline std::string check_utf8_reader(std::span<const std::uint8_t> data) {
  const ReaderSettings s = reader_settings_of(data);
  const auto bytes = std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(s.file.data()), s.file.size());

  // Detection: the same through a source in small blocks as over the
  // bytes, and nothing taken.
  const Detection found = detect(bytes.first(std::min(bytes.size(), DetectionPrefix)),
                                 bytes.size() <= DetectionPrefix);
  DocumentInfo info;
  try {
    ByteSource source(std::make_unique<test::MemoryInput>(s.file), s.block);
    const Detection again = detect(source);
    if (again.kind != found.kind || again.signs.soft_returns != found.signs.soft_returns ||
        again.signs.examined != found.signs.examined)
      return "detection differs through a source in blocks of " + std::to_string(s.block);
    if (source.position() != 0) return "detection took bytes from the source";
    info = survey(source);
  } catch (const std::exception& e) {
    return std::string("detection: ") + e.what();
  }
  if (info.size != s.file.size()) return "info's size is not the file's";
  const std::string json = info_json(info, "FILE");
  if (std::string p = check_text(json + (s.options.line_ends == LineEnds::lf ? "\n" : "\r\n"),
                                 s.options.line_ends);
      !p.empty())
    return "info's JSON: " + p;
  if (std::string p = check_text(info_text(info, "FILE"), LineEnds::lf); !p.empty())
    return "info's text: " + p;

  const DocumentKind kind = reading_kind(s, found.kind);
  const ReaderRun whole = run_reader(s.file, kind, s.options, ByteSource::DefaultBlockSize,
                                     NoteStore::DefaultMemoryLimit, false);
  const std::string what = "reading as " + std::string(kind_id(kind)) + ": ";
  if (!whole.failure.empty()) return what + whole.failure;
  if (std::string p = check_text(whole.text, s.options.line_ends); !p.empty()) return what + p;

  const ReaderRun small = run_reader(s.file, kind, s.options, s.block, s.note_memory, true);
  if (!small.failure.empty()) return what + "in small blocks: " + small.failure;
  if (small.text != whole.text)
    return what + "the text differs in blocks of " + std::to_string(s.block) +
           " with the notes spilled past " + std::to_string(s.note_memory) + " bytes";

  // Each malformed sequence once, in order, where a 1Dh stands.
  if (whole.problems.size() != whole.stats.malformed) return what + "problems and count differ";
  if (small.problems.size() != whole.problems.size()) return what + "problems differ in small blocks";
  for (std::size_t i = 0; i < whole.problems.size(); ++i) {
    const std::uint64_t at = whole.problems[i].offset;
    if (kind != DocumentKind::ws5) return what + "a sequence problem outside release 5+";
    if (at >= s.file.size() || s.file[at] != '\x1D') return what + "a problem not at a 1Dh";
    if (i > 0 && at <= whole.problems[i - 1].offset) return what + "problems out of order";
    if (small.problems[i].offset != at) return what + "problems differ in small blocks";
  }

  // Where the classic rules apply unchanged, the classic text form.
  if (kind == DocumentKind::ws4) {
    const std::string data = channel_data(s.file);
    if (classic_agrees(data, s.options.classic)) {
      std::string want = classic_text(s.file, s.options.classic);
      if (s.options.line_ends == LineEnds::crlf) {
        std::string crlf;
        for (char c : want) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        want = crlf;
      }
      const ReaderRun same = run_reader(data, kind, s.options, s.block, s.note_memory, true);
      if (same.text != want) return what + "not the classic text form";
    }
  }

  // info counts with the very reader a conversion uses.
  if (kind == found.kind && is_document(kind)) {
    if (info.evidence.dot_commands != whole.stats.dot_commands ||
        info.evidence.codes != whole.stats.codes || info.evidence.malformed != whole.stats.malformed ||
        info.evidence.footnotes != whole.stats.footnotes ||
        info.evidence.soft_spaces != whole.stats.soft_spaces ||
        info.evidence.word_ends != whole.stats.word_ends ||
        info.evidence.soft_returns != whole.stats.soft_returns ||
        info.evidence.extended != whole.stats.extended)
      return what + "info's evidence is not what the reading met";
  }
  return {};
}

}  // namespace kestra::fuzz
