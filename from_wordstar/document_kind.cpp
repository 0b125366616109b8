/*
 * Keeps one table of the kinds with their short names and descriptions, read by kind in one
 * direction and searched by short name in the other.
 */
#include "from_wordstar/document_kind.h"

#include <array>
#include <utility>

namespace kestra {
namespace {

struct Names {
  DocumentKind kind;
  std::string_view id;
  std::string_view description;
};

// The rows must stand in the order of the DocumentKind enumerators, because a kind's value is used
// as the index.
constexpr std::array<Names, 5> Kinds = {{
    {DocumentKind::ws5, "ws5", "WordStar 5+ document"},
    {DocumentKind::ws4, "ws4", "WordStar 3.x/4.x document"},
    {DocumentKind::cp437_text, "cp437", "plain DOS text (code page 437)"},
    {DocumentKind::utf8_text, "utf8", "UTF-8 text"},
    {DocumentKind::binary, "binary", "binary data"},
}};

}  // namespace

std::string_view kind_id(DocumentKind kind) { return Kinds[static_cast<std::size_t>(kind)].id; }

std::string_view kind_description(DocumentKind kind) {
  return Kinds[static_cast<std::size_t>(kind)].description;
}

// The match is exact, so "WS4" finds nothing, just as "binary" does.
std::optional<DocumentKind> kind_from_id(std::string_view id) {
  for (const Names& n : Kinds)
    if (n.id == id && n.kind != DocumentKind::binary) return n.kind;
  return std::nullopt;
}

}  // namespace kestra
