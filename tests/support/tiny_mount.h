#pragma once
// A tmpfs of its own for one test, to meet a full or a read-only disk for
// real; taken away when the test ends, whatever happens. Mounting needs
// root: where the machine refuses, mounted() is false and why() says why,
// so that the test can skip.
#include <string>

namespace kestra::test {

class TinyMount {
 public:
  // At `at` (made as needed), with tmpfs options such as "size=64k".
  TinyMount(const std::string& at, const char* options);
  ~TinyMount();
  TinyMount(const TinyMount&) = delete;
  TinyMount& operator=(const TinyMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Mounts it again read-only; false where that fails.
  bool read_only();

 private:
  std::string at_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace kestra::test
