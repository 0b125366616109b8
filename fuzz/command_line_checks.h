#pragma once
// What must hold for any command line: the property that the fuzz target
// for the command line checks, and that tests/test_batch_fuzz_inputs.cpp
// checks again on every kept input. The check returns "" when all holds,
// or a description of the first thing that did not.
//
// A case is the arguments after the program's name, each ended by a 0 byte
// (the last one may lack it). The run sees a file system in memory that
// holds in.txt (plain text), in.ws (a WordStar document), out.ws, the
// directory d with d/a.txt and d/b.ws, and /tmp; its standard input holds a
// line of text. Nothing outside memory is read, created or replaced.
//
// What must hold: the run ends, with exit status 0, 1 or 2, and standard
// error holds only printable UTF-8 and line ends: no ESC, no other control
// byte, no C1 control, nothing that is not UTF-8.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "batch/run.h"
#include "support/memory_fs.h"

namespace kestra::fuzz {

// The arguments of a case.
inline std::vector<std::string> arguments_of(std::span<const std::uint8_t> data) {
  std::vector<std::string> args;
  std::string arg;
  for (const std::uint8_t b : data) {
    if (b == 0) {
      args.push_back(std::move(arg));
      arg.clear();
    } else {
      arg += static_cast<char>(b);
    }
  }
  if (!arg.empty()) args.push_back(std::move(arg));
  return args;
}

// What in `text` a terminal could take for more than text; "" for none.
inline std::string terminal_hazard(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b == '\n' || (b >= 0x20 && b < 0x7F)) {
      ++i;
      continue;
    }
    std::size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size())
      return "byte " + std::to_string(b) + " at " + std::to_string(i);
    char32_t c = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return "a broken character at " + std::to_string(i);
      c = (c << 6) | (next & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      return "no character at " + std::to_string(i);
    if (c <= 0x9F) return "a C1 control at " + std::to_string(i);
    i += length;
  }
  return "";
}

// A descriptor in memory with these bytes in it, read from its start.
inline int memory_descriptor(const char* name, const std::string& bytes) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd >= 0 && !bytes.empty()) {
    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ::lseek(fd, 0, SEEK_SET);
  }
  return fd;
}

inline std::string contents_of(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

inline std::string check_command_line(std::span<const std::uint8_t> data) {
  const std::vector<std::string> args = arguments_of(data);
  if (args.empty() || args.size() > 64) return "";  // no command line of ours
  test::MemoryFs fs;
  fs.add_file("in.txt", "A line of text\r\nand one more\r\n\x1a");
  fs.add_file("in.ws", "a\x02" "b\x8d\n.pa\r\nc\r\n\x1a");
  fs.add_file("out.ws", "what was there");
  fs.add_directory("d");
  fs.add_file("d/a.txt", "caf\xc3\xa9\r\n");
  fs.add_file("d/b.ws", "x\x8d\ny\r\n\x1a");
  fs.add_directory("/");
  fs.add_directory("/tmp");
  BatchIo io{fs};
  io.input_fd = memory_descriptor("in", "Standard input\r\n");
  io.output_fd = memory_descriptor("out", "");
  io.error_fd = memory_descriptor("err", "");
  io.spool_directory = "/tmp";
  std::string problem;
  if (io.input_fd < 0 || io.output_fd < 0 || io.error_fd < 0) {
    problem = "no memory descriptor";
  } else {
    const int status = run_batch(args, io);
    if (status < 0 || status > 2) problem = "exit status " + std::to_string(status);
    const std::string err = contents_of(io.error_fd);
    if (problem.empty()) {
      if (const std::string hazard = terminal_hazard(err); !hazard.empty())
        problem = "standard error holds " + hazard + ": " + err;
    }
  }
  for (const int fd : {io.input_fd, io.output_fd, io.error_fd})
    if (fd >= 0) ::close(fd);
  return problem;
}

}  // namespace kestra::fuzz
