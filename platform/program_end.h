#pragma once
// Ways out of the program other than failures. They travel as exceptions
// to the one place (the driver's run) that closes the files and gives the
// terminal back.
namespace kestra {

// Ctrl-C during an entry, or Ctrl-Break found by a beep: "*Break*".
struct BreakRequest {};

// A signal (SIGTERM, SIGHUP, SIGQUIT) asked the program to stop.
struct TerminateRequest {
  int signal;
};

// The exit key: the program ends normally.
struct NormalEnd {};

}  // namespace kestra
