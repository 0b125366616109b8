#pragma once
// Keys for tests, written as readable tokens and turned into the bytes an
// xterm sends, so tests of the program also go through the key decoder.
//
//   keys("abc<left><del><enter>")
//
// Plain characters stand for themselves (UTF-8 as typed: "é"). Tokens, in
// any letter case:
//   <enter> CR      <esc> ESC      <tab> TAB      <bs> the erase byte 127
//   <del> <ins> <home> <end> <pgup> <pgdn> <up> <down> <left> <right>
//   <f1> .. <f12>
//   <ctrl-left> <ctrl-right> <ctrl-up> <ctrl-down> <ctrl-home> <ctrl-end>
//   <ctrl-pgup> <ctrl-pgdn> <shift-tab>
//   <ctrl-a> .. <ctrl-z>   the control bytes 1 to 26 (<ctrl-c> is 3)
//   <lt>  a literal '<'
// An unknown token or a '<' without its '>' throws std::invalid_argument.
//
// An Esc directly followed by '[' or 'O' reads as the start of a sequence;
// play() with <wait> between them types the Esc alone:
//
//   play(terminal, "<esc><wait>O");   // Esc, 100 ms, then O
#include <string>
#include <string_view>
#include <vector>

#include "platform/scripted_terminal.h"

namespace kestra {

std::string keys(std::string_view tokens);

// Queues `tokens` on the terminal as a user types them: each key (a token
// or one character) is pressed when the program waits for a key, as a
// person at the keyboard does. Each <wait> lets 100 ms of virtual time pass
// between the keys before it and those after it.
void play(ScriptedTerminal& terminal, std::string_view tokens);

// The keys of `tokens` one by one, as terminal bytes.
std::vector<std::string> key_list(std::string_view tokens);

}  // namespace kestra
