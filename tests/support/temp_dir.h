#pragma once
// A private directory under the system's temporary directory for one test,
// removed with everything in it when the test ends.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestra::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The full host path of a name inside the directory.
  std::string operator/(std::string_view name) const;

  // Writes the bytes as the whole file `name` (relative to the directory);
  // the parent directories are made as needed.
  void write_file(std::string_view name, std::string_view bytes) const;
  void write_file(std::string_view name,
                  const std::vector<std::uint8_t>& bytes) const;
  // The whole file as bytes; fails the test (and returns "") if it cannot be
  // read.
  std::string read_file(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Makes `dir` the working directory for one scope, and goes back after it.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Bytes from a list of values, for tables of byte cases: bytes({0x61, 0x0D}).
std::string bytes(std::initializer_list<int> values);

}  // namespace kestra::test
