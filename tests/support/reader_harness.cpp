#include "support/reader_harness.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "from_wordstar/byte_source.h"
#include "from_wordstar/neuter.h"
#include "platform/channels.h"
#include "platform/mark_sink.h"

namespace kestra::test {

IoResult StringFile::read(std::span<std::uint8_t> into) {
  std::size_t limit = bytes_.size();
  int error = 0;
  if (fail_at_ && *fail_at_ < limit && at_ + into.size() > *fail_at_) {
    limit = *fail_at_;
    error = EIO;
  }
  const std::size_t n = std::min(into.size(), limit - std::min(limit, at_));
  if (n > 0) std::memcpy(into.data(), bytes_.data() + at_, n);
  at_ += n;
  return {n, error};
}

int StringFile::status(FileStatus& out) {
  out.kind = FileKind::regular;
  out.size = bytes_.size();
  return 0;
}

IoResult StringSink::write(std::span<const std::uint8_t> bytes) {
  bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return {bytes.size(), 0};
}

int StringSink::status(FileStatus& out) {
  out.kind = FileKind::regular;
  out.size = bytes_.size();
  return 0;
}

namespace {

class MemoryScratch final : public HostFile {
 public:
  explicit MemoryScratch(ScratchLog& log) : log_(log) {}
  IoResult read(std::span<std::uint8_t> into) override {
    const std::size_t n = std::min(into.size(), log_.data.size() - at_);
    std::memcpy(into.data(), log_.data.data() + at_, n);
    at_ += n;
    return {n, 0};
  }
  IoResult write(std::span<const std::uint8_t> bytes) override {
    std::size_t n = bytes.size();
    if (log_.capacity)
      n = std::min<std::uint64_t>(n, *log_.capacity - std::min<std::uint64_t>(*log_.capacity, log_.data.size()));
    log_.data.append(reinterpret_cast<const char*>(bytes.data()), n);
    return {n, n < bytes.size() ? ENOSPC : 0};
  }
  int truncate(std::uint64_t) override { return EBADF; }
  int status(FileStatus& out) override {
    out.kind = FileKind::regular;
    out.size = log_.data.size();
    return 0;
  }
  int close() override { return 0; }
  int rewind() override {
    at_ = 0;
    return log_.rewind_error;
  }

 private:
  ScratchLog& log_;
  std::size_t at_ = 0;
};

}  // namespace

ScratchFactory ScratchLog::factory() {
  return [this]() -> std::unique_ptr<HostFile> {
    ++made;
    data.clear();
    return std::make_unique<MemoryScratch>(*this);
  };
}

ReadOutcome read_utf8(std::string_view file, const ReadRun& run) {
  ReadOutcome outcome;
  ReaderServices services;
  if (run.scratch != nullptr) services.scratch = run.scratch->factory();
  services.note_memory = run.note_memory;
  services.problems = [&outcome](const SequenceProblem& p) { outcome.problems.push_back(p); };
  ByteSource source(std::make_unique<StringFile>(file, run.fail_at), run.block);
  OutputStream out(std::make_unique<StringSink>(outcome.text), DefaultBlockSize, OutputForm::text);
  outcome.stats = read_as_utf8(source, run.kind, out, run.options, services).stats;
  out.close();
  return outcome;
}

NeuterOptions classic_options(std::string_view answers) {
  NeuterOptions o;
  o.strip_soft_returns = answers.size() > 0 && answers[0] == 'S';
  o.strip_dot_commands = answers.size() > 1 && answers[1] == 'S';
  o.identify_codes = answers.size() > 2 && answers[2] == 'I';
  return o;
}

Utf8ReadOptions utf8_options(std::string_view answers, LineEnds ends) {
  Utf8ReadOptions o;
  o.classic = classic_options(answers);
  o.line_ends = ends;
  return o;
}

std::string classic_text_form(std::string_view file, std::string_view answers) {
  std::string text;
  InputStream in(std::make_unique<StringFile>(file));
  OutputStream out(std::make_unique<StringSink>(text), DefaultBlockSize, OutputForm::text);
  NeuterState state;
  reset_for_file(state);
  NullSink marks;
  neuter_file(in, out, classic_options(answers), state, marks);
  out.close();
  return text;
}

std::string test_data(std::string_view name) {
  std::ifstream in(std::string(KESTRA_SOURCE_DIR) + "/tests/data/" + std::string(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kestra::test
