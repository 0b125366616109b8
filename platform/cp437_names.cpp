#include "platform/cp437_names.h"

#include "platform/cp437.h"

namespace kestra {

std::string host_spelling(std::string_view cp437_name) {
  std::string out;
  out.reserve(cp437_name.size());
  for (char c : cp437_name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80)
      out.push_back(c);
    else
      out.append(cp437_utf8(byte));
  }
  return out;
}

std::optional<std::string> cp437_spelling(std::string_view host_name) {
  std::string out;
  out.reserve(host_name.size());
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(host_name[i]); };
  for (std::size_t i = 0; i < host_name.size();) {
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // The length a lead byte announces and the least value that length may
    // carry: anything shorter written longer is not UTF-8.
    std::size_t length = 0;
    char32_t least = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, least = 0x80, c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, least = 0x800, c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, least = 0x10000, c = lead & 0x07u;
    } else {
      return std::nullopt;
    }
    if (host_name.size() - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0u) != 0x80u) return std::nullopt;
      c = (c << 6) | (byte(i + k) & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    const std::optional<std::uint8_t> mapped = cp437_from_unicode(c);
    if (!mapped) return std::nullopt;
    out.push_back(static_cast<char>(*mapped));
    i += length;
  }
  return out;
}

std::uint8_t cp437_upper(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<std::uint8_t>(byte - 'a' + 'A');
  switch (byte) {
    case 0x81: return 0x9A;  // ü Ü
    case 0x82: return 0x90;  // é É
    case 0x84: return 0x8E;  // ä Ä
    case 0x86: return 0x8F;  // å Å
    case 0x87: return 0x80;  // ç Ç
    case 0x91: return 0x92;  // æ Æ
    case 0x94: return 0x99;  // ö Ö
    case 0xA4: return 0xA5;  // ñ Ñ
    case 0xE5: return 0xE4;  // σ Σ
    case 0xED: return 0xE8;  // φ Φ
    default: return byte;
  }
}

}  // namespace kestra
