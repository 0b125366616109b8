#pragma once
// What `kestra info` says of a file: its kind (and release and printer
// driver), its size, the evidence counted over the whole file, and the
// command that would convert it well; as a short text block or as one
// compact JSON object. Everything but survey() is a pure function.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/code_page.h"
#include "from_wordstar/decoder.h"
#include "from_wordstar/detect.h"

namespace kestra {

struct DocumentInfo {
  Detection detection;      // the kind, from the file's start
  std::uint64_t size = 0;   // bytes in the file
  // Over the whole file, read as detection says: a document as a release
  // 5+ or a 3.x/4.x document, text as text, binary data as code page 437 text.
  DecodeStats evidence;
  std::uint64_t after_text = 0;  // bytes after the 1Ah that ends the text
};

// Reads the whole source from its start; a read failure is raised.
DocumentInfo survey(ByteSource& source);

// "WordStar 5.5 document, printer driver HPLASER", "plain text (ASCII)", ...
std::string kind_line(const Detection& detection);

struct Advice {
  std::string command;  // empty when there is nothing to convert
  std::string note;     // what else to know; may be empty
};
// For the file named `name` as given on the command line.
Advice advice(const DocumentInfo& info, std::string_view name);

// The block for a terminal, each line ended by LF; a byte of the name that
// could drive the terminal is shown as "?".
std::string info_text(const DocumentInfo& info, std::string_view name);
// One JSON object on one line, without its line end; the name exactly.
std::string info_json(const DocumentInfo& info, std::string_view name);

// For the classic forms, which convert as they always have: one line saying
// what they will lose and that --utf8 reads it ("WordStar 5.5 document: its
// header, notes and comments are converted as text; --utf8 reads it"), or
// nothing when the classic conversion is right for the file.
std::optional<std::string> classic_form_warning(const Detection& detection);

// For from-wordstar --utf8, the line that says a file is read as text, not
// as a document ("plain DOS text (code page 437): converted as text");
// nothing for a document. DOS text read in code page 850 is named so.
std::optional<std::string> reading_note(DocumentKind reading, const Detection& detection,
                                        CodePage page = CodePage::cp437);
// Why binary data is not converted, and how it can be.
inline constexpr std::string_view BinaryRefusal =
    "binary data, not a document or text: not converted (--force reads it as code page 437 text)";

// The name of a code ("^B") and what it does in a document ("bold"; may be empty).
std::string code_name(std::uint8_t code);
std::string_view code_meaning(std::uint8_t code);

}  // namespace kestra
