#pragma once
// What must hold for --modern and --markdown read in pieces on many cores
// (from_wordstar/chunked_reading.h), whatever the file: the text, the
// counts and the problems told are those of the reading in one thread,
// with pieces so small that every paragraph break starts one. Checked by
// the chunked_reading fuzz target and by tests/test_chunked_reading.cpp on
// every kept input. The case's first bytes are laid out as reader_checks.h
// says; its fifth chooses the pieces' size and the workers. "" when all
// holds, else what did not.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/modern_checks.h"
#include "fuzz/reader_checks.h"

namespace kestra::fuzz {

// The reading, in one thread (chunk 0) or in pieces of `chunk` bytes.
inline ReaderRun run_in_pieces(std::string_view file, DocumentKind kind, const Utf8ReadOptions& options,
                               std::size_t chunk, unsigned workers, std::size_t note_memory) {
  ReaderServices services;
  services.scratch = [] { return std::make_unique<test::MemoryScratch>(); };
  services.note_memory = note_memory;
  services.threads = chunk != 0;
  services.chunk_size = chunk;
  services.chunk_workers = workers;
  return run_reader_with(file, kind, options, 64, std::move(services));
}

inline std::string check_chunked_reading(std::span<const std::uint8_t> data) {
  const ReaderSettings s = reader_settings_of(data);
  const unsigned choice = data.size() > 4 ? data[4] : 0;
  const std::string_view file = s.file.empty() ? s.file : s.file.substr(1);
  const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(file.data()),
                                                   file.size());
  const DocumentKind kind = reading_kind(
      s, detect(bytes.first(std::min(bytes.size(), DetectionPrefix)), bytes.size() <= DetectionPrefix).kind);
  const std::size_t chunk = 1 + (choice & 0x3F);
  const unsigned workers = 1 + (choice >> 6);
  for (const TextForm form : {TextForm::modern, TextForm::markdown}) {
    Utf8ReadOptions options = s.options;
    options.form = form;
    const std::string what = std::string(form == TextForm::modern ? "--modern" : "--markdown") +
                             " reading as " + std::string(kind_id(kind)) + " in pieces of " +
                             std::to_string(chunk) + ": ";
    const ReaderRun one = run_in_pieces(file, kind, options, 0, 0, s.note_memory);
    const ReaderRun pieces = run_in_pieces(file, kind, options, chunk, workers, s.note_memory);
    if (!one.failure.empty() || !pieces.failure.empty()) return what + one.failure + pieces.failure;
    if (pieces.text != one.text) return what + "the text differs";
    if (std::string d = stats_difference(pieces.stats, one.stats); !d.empty()) return what + "other " + d;
    if (pieces.problems.size() != one.problems.size()) return what + "other problems";
    for (std::size_t k = 0; k < one.problems.size(); ++k)
      if (pieces.problems[k].offset != one.problems[k].offset || pieces.problems[k].fault != one.problems[k].fault ||
          pieces.problems[k].count != one.problems[k].count)
        return what + "other problems";
  }
  return {};
}

}  // namespace kestra::fuzz
