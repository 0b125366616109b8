/*
 * Counts calls by kind and makes the chosen ones fail, on the file system and on the files it
 * opened. Both ask the same due(), so a count runs over all files together, and a call must ask
 * only once. Reads, writes and closes are overridden whole, as a fault there still does some of
 * the work; a fault met in pass() replaces the call.
 */
#include "support/faulty_fs.h"

#include <algorithm>
#include <cerrno>

namespace kestra::test {

namespace {

class FaultyFile final : public ForwardingFile {
 public:
  FaultyFile(std::unique_ptr<HostFile> real, FaultyFs& fs) : ForwardingFile(std::move(real)), fs_(fs) {}

  IoResult read(std::span<std::uint8_t> into) override {
    if (auto f = fs_.due(Call::read)) {
      const IoResult part = inner().read(into.first(std::min(f->bytes, into.size())));
      return {part.bytes, f->error};
    }
    return inner().read(into);
  }

  IoResult write(std::span<const std::uint8_t> bytes) override {
    if (auto f = fs_.due(Call::write)) {
      const IoResult part = inner().write(bytes.first(std::min(f->bytes, bytes.size())));
      fs_.written += part.bytes;
      return {part.bytes, f->error};
    }
    // With a capacity of 100 and 90 written, a write of 16 puts down 10 bytes and reports ENOSPC.
    if (fs_.capacity && fs_.written + bytes.size() > *fs_.capacity) {
      const std::size_t room = static_cast<std::size_t>(*fs_.capacity - fs_.written);
      const IoResult part = inner().write(bytes.first(room));
      fs_.written += part.bytes;
      return {part.bytes, ENOSPC};
    }
    const IoResult r = inner().write(bytes);
    fs_.written += r.bytes;
    return r;
  }

  // Goes round pass(), so that calls(Call::status) counts only the status calls made by path.
  int status(FileStatus& out) override { return inner().status(out); }
  // The file is closed whatever the fault says.
  int close() override {
    const int e = inner().close();
    if (auto f = fs_.due(Call::close)) return f->error;
    return e;
  }

 protected:
  int pass(Call call, const std::function<int()>& run) override {
    if (auto f = fs_.due(call)) return f->error;
    return run();
  }

 private:
  FaultyFs& fs_;
};

}  // namespace

int FaultyFs::calls(Call call) const {
  const auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

std::optional<Fault> FaultyFs::due(Call call) {
  // n is the number of earlier calls of this kind: after = 2 with times = 1 hits the third call
  // alone. Where faults overlap, the one injected first wins.
  const int n = calls_[call]++;
  for (const Fault& f : faults_)
    if (f.call == call && n >= f.after && n < f.after + f.times) return f;
  return std::nullopt;
}

int FaultyFs::pass(Call call, const std::function<int()>& run) {
  if (auto f = due(call)) return f->error;
  return run();
}

std::unique_ptr<HostFile> FaultyFs::wrap(std::unique_ptr<HostFile> file) {
  return std::make_unique<FaultyFile>(std::move(file), *this);
}

}  // namespace kestra::test
