#pragma once
// from-wordstar's view of what a file is, told by its content: under
// --utf8 the kind it is read as (what detection finds, or what --as names),
// what is said of it and the reading itself; for the classic forms, which
// convert every file as they always have, the one line that says what they
// lose on it.
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "batch/command.h"
#include "batch/files.h"
#include "from_wordstar/byte_source.h"
#include "from_wordstar/detect.h"
#include "from_wordstar/document_kind.h"
#include "from_wordstar/note_store.h"
#include "platform/host_fs.h"
#include "platform/streams.h"

namespace kestra {

// What from-wordstar --utf8 does with a file, decided before any output is
// made, so that a refusal touches nothing.
struct ReadingChoice {
  DocumentKind kind = DocumentKind::ws4;  // what the file is read as
  // Binary data without --force: why it is not converted.
  std::optional<std::string> refusal;
  // A file read as text, not as a document: which kind was found.
  std::optional<std::string> note;
};
ReadingChoice choose_reading(const BatchCommand& command, const Detection& found);

// The classic forms' line for a file whose first bytes are `start` (all of
// it when `whole`), or nothing when they are right for it.
std::optional<std::string> classic_warning(std::span<const std::uint8_t> start, bool whole);

// Unnamed temporary files in `directory` for the notes that outgrow memory.
// A failure to make, write or read one marks `watch`, so that the message
// names the directory rather than the output.
ScratchFactory scratch_files(HostFs& fs, const std::string& directory, FileWatch& watch);

// Reads the source as `kind` into `out` (of the text form; the caller
// closes it) under the command's options. Returns the report of the
// malformed sequences met, empty when there were none. Failures are raised.
// `threads`: whether a large file may be read on threads of its own;
// `cores`: how many it has to itself for that (0: the machine's).
std::string read_for_today(ByteSource& source, DocumentKind kind, OutputStream& out,
                           const BatchCommand& command, ScratchFactory scratch, bool threads,
                           unsigned cores);

}  // namespace kestra
