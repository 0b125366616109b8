#pragma once
// What a file is, as detection finds it and as the reader reads it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestra {

enum class DocumentKind : std::uint8_t {
  ws5,         // a WordStar 5.0 to 7.0 document: its header, sequences, 7-bit text
  ws4,         // a WordStar 3.x or 4.x document: bit 7 on word ends, soft returns
  cp437_text,  // plain DOS text: bytes beyond ASCII are code page 437 characters
  utf8_text,   // text for today's tools
  binary,      // neither a document nor text
};

// The short name a user gives: "ws5", "ws4", "cp437", "utf8", "binary".
std::string_view kind_id(DocumentKind kind);
// A kind by its short name; binary is never given, only found.
std::optional<DocumentKind> kind_from_id(std::string_view id);
// "WordStar 3.x/4.x document", "plain DOS text (code page 437)", ...; a
// release 5+ document is named with its release by whoever knows it.
std::string_view kind_description(DocumentKind kind);

inline bool is_document(DocumentKind kind) {
  return kind == DocumentKind::ws5 || kind == DocumentKind::ws4;
}

}  // namespace kestra
