#pragma once
// A file system that passes every call to the real one, except the calls a
// test tells it to fail, with the errno the test chooses.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host_fs.h"
#include "support/forwarding_fs.h"

namespace kestra::test {

// The calls a fault can hit are the Calls of forwarding_fs.h: `create`
// counts create and create_private alike; a file's status call is never
// hit.
struct Fault {
  Call call;
  int error;
  int after = 0;          // calls of this kind that succeed first
  std::size_t bytes = 0;  // read or write: bytes moved before the error
  int times = 1;          // how many calls in a row fail
};

class FaultyFs : public ForwardingFs {
 public:
  void inject(const Fault& fault) { faults_.push_back(fault); }
  int calls(Call call) const;

  // The fault for this call, if one is due; counts the call.
  std::optional<Fault> due(Call call);
  // Writes beyond this many bytes in all fail with ENOSPC, the bytes that
  // fit written first.
  std::optional<std::uint64_t> capacity;
  std::uint64_t written = 0;

 protected:
  HostFs& inner() override { return real_; }
  int pass(Call call, const std::function<int()>& run) override;
  std::unique_ptr<HostFile> wrap(std::unique_ptr<HostFile> file) override;

 private:
  PosixFs real_;
  std::vector<Fault> faults_;
  std::map<Call, int> calls_;
};

}  // namespace kestra::test
