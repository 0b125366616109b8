#include "support/script.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace kestra {
namespace {

struct Token {
  std::string_view name;
  std::string_view bytes;
};

// What xterm sends (normal cursor-key mode).
constexpr Token NamedTokens[] = {
    {"enter", "\r"},           {"esc", "\x1b"},           {"tab", "\t"},
    {"bs", "\x7f"},            {"del", "\x1b[3~"},        {"ins", "\x1b[2~"},
    {"home", "\x1b[H"},        {"end", "\x1b[F"},         {"pgup", "\x1b[5~"},
    {"pgdn", "\x1b[6~"},       {"up", "\x1b[A"},          {"down", "\x1b[B"},
    {"right", "\x1b[C"},       {"left", "\x1b[D"},        {"f1", "\x1bOP"},
    {"f2", "\x1bOQ"},          {"f3", "\x1bOR"},          {"f4", "\x1bOS"},
    {"f5", "\x1b[15~"},        {"f6", "\x1b[17~"},        {"f7", "\x1b[18~"},
    {"f8", "\x1b[19~"},        {"f9", "\x1b[20~"},        {"f10", "\x1b[21~"},
    {"f11", "\x1b[23~"},       {"f12", "\x1b[24~"},       {"ctrl-left", "\x1b[1;5D"},
    {"ctrl-right", "\x1b[1;5C"}, {"ctrl-up", "\x1b[1;5A"},  {"ctrl-down", "\x1b[1;5B"},
    {"ctrl-home", "\x1b[1;5H"}, {"ctrl-end", "\x1b[1;5F"}, {"ctrl-pgup", "\x1b[5;5~"},
    {"ctrl-pgdn", "\x1b[6;5~"}, {"shift-tab", "\x1b[Z"},   {"lt", "<"},
};

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string token_bytes(std::string_view token) {
  const std::string name = lower(token);
  for (const Token& t : NamedTokens)
    if (t.name == name) return std::string(t.bytes);
  if (name.size() == 6 && name.starts_with("ctrl-") && name[5] >= 'a' && name[5] <= 'z')
    return std::string(1, static_cast<char>(name[5] - 'a' + 1));
  throw std::invalid_argument("unknown key token <" + std::string(token) + ">");
}

// How many bytes the UTF-8 character that `lead` begins has (1 for a byte
// that begins none, which goes alone).
std::size_t character_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

}  // namespace

std::vector<std::string> key_list(std::string_view tokens) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tokens.size();) {
    if (tokens[i] != '<') {
      const std::size_t n =
          std::min(character_length(static_cast<unsigned char>(tokens[i])), tokens.size() - i);
      out.emplace_back(tokens.substr(i, n));
      i += n;
      continue;
    }
    const std::size_t close = tokens.find('>', i);
    if (close == std::string_view::npos)
      throw std::invalid_argument("'<' without '>' in key script");
    out.push_back(token_bytes(tokens.substr(i + 1, close - i - 1)));
    i = close + 1;
  }
  return out;
}

std::string keys(std::string_view tokens) {
  std::string out;
  for (const std::string& key : key_list(tokens)) out += key;
  return out;
}

void play(ScriptedTerminal& terminal, std::string_view tokens) {
  constexpr std::string_view WaitToken = "<wait>";
  for (;;) {
    std::size_t at = std::string_view::npos;
    for (std::size_t i = 0; i + WaitToken.size() <= tokens.size(); ++i) {
      if (lower(tokens.substr(i, WaitToken.size())) == WaitToken) {
        at = i;
        break;
      }
    }
    for (const std::string& key : key_list(tokens.substr(0, at))) terminal.press(key);
    if (at == std::string_view::npos) return;
    terminal.wait(std::chrono::milliseconds(100));
    tokens.remove_prefix(at + WaitToken.size());
  }
}

}  // namespace kestra
