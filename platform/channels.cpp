/*
 * Keeps at most one stream on each numbered channel and routes reads and writes to it by number.
 * Opening turns the DOS name into a host path, checks what that path leads to and stores an input
 * or output stream in the channel's slot; closing empties the slot again. Operations that act on a
 * channel fetch it through slot(), which rejects numbers out of range. The channels share one
 * read-ahead, which belongs to the channel in reading_ahead_ until that input is closed.
 */
#include "platform/channels.h"

#include <cerrno>
#include <exception>
#include <optional>

#include "platform/channel_places.h"
#include "platform/disk_errors.h"
#include "platform/failure.h"

namespace kestra {

// Channels -----------------------------------------------------------------------

Channels::Channels(HostFs& fs, const Drives& drives, std::size_t block_size)
    : fs_(fs), drives_(drives), block_size_(block_size) {}

Channels::~Channels() {
  for (int ch = 1; ch <= ChannelCount; ++ch) {
    // Each channel has its own try, so one failed close neither keeps the later channels from
    // closing nor escapes the destructor, which would end the program.
    try {
      close_channel(ch);
    } catch (...) {
    }
  }
}

Channels::Slot& Channels::slot(int channel) {
  if (channel < 1 || channel > ChannelCount) fail(error::BadFileNumber, place::ChannelNumber);
  Slot& s = slots_[static_cast<std::size_t>(channel - 1)];
  // An output that a failed write closed is no longer open.
  if (s.output && !s.output->is_open()) s.output.reset();
  return s;
}

// Answers false for a number outside 1 to 127, where slot() would fail. Being const, it cannot
// drop a closed output, so it asks the stream itself.
bool Channels::is_open(int channel) const {
  if (channel < 1 || channel > ChannelCount) return false;
  const Slot& s = slots_[static_cast<std::size_t>(channel - 1)];
  return s.input != nullptr || (s.output != nullptr && s.output->is_open());
}

void Channels::open_input(int channel, std::string_view file_name) {
  Slot& s = slot(channel);
  const FileSpec filespec = parse_filespec(fs_, drives_, file_name);
  if (s.input || s.output) fail(error::FileAlreadyOpen, place::ChannelOpen);

  const std::optional<std::string> path = find_file(fs_, filespec);
  if (!path) fail(error::FileNotFound, place::InputNotFound);
  FileStatus named;
  if (const int e = fs_.status(*path, true, named); e != 0) fail(open_input_failure_code(e), place::InputStatus, e);
  // Only ordinary files: a directory, a device or a FIFO is not opened at all.
  if (named.kind != FileKind::regular) fail(error::FileNotFound, place::InputNotOrdinary);

  std::unique_ptr<HostFile> file;
  if (const int e = fs_.open_read(*path, file); e != 0) fail(open_input_failure_code(e), place::InputOpen, e);
  FileStatus opened;
  if (const int e = file->status(opened); e != 0) fail(read_failure_code(e), place::InputStatus, e);
  // The name may have been given to something else in between.
  if (opened.kind != FileKind::regular || !opened.same_file(named))
    fail(error::FileNotFound, place::InputNotOrdinary);
  // An input opened while another channel holds the read-ahead goes without it, even after that
  // channel closes.
  ReadAhead* const ahead = reading_ahead_ == 0 ? ahead_ : nullptr;
  s.input = std::make_unique<InputStream>(std::move(file), block_size_, ahead,
                                          ReadAheadFrom::third_block);
  // Claimed only once the stream exists: had building it thrown, reading_ahead_ would name a
  // channel without an input and keep later inputs from reading ahead.
  if (ahead != nullptr) reading_ahead_ = channel;
}

void Channels::open_output(int channel, std::string_view file_name) {
  Slot& s = slot(channel);
  const FileSpec filespec = parse_filespec(fs_, drives_, file_name);
  if (s.input || s.output) fail(error::FileAlreadyOpen, place::ChannelOpen);
  if (filespec.name.empty()) fail(error::TooManyFiles, place::OutputNoName);

  // A file that exists is replaced under the path the search finds; otherwise the path built from
  // the name is used.
  const std::string path = find_file(fs_, filespec).value_or(filespec.path());
  FileStatus named;
  if (const int e = fs_.status(path, false, named); e == 0) {
    FileStatus target = named;
    // A link is judged by what it leads to; one that leads nowhere is
    // refused rather than replaced.
    if (named.kind == FileKind::symlink && fs_.status(path, true, target) != 0)
      fail(error::TooManyFiles, place::OutputNotOrdinary);
    if (target.kind != FileKind::regular) fail(error::TooManyFiles, place::OutputNotOrdinary);
    // Compares file identities, not names, so a file reached through a link or another spelling is
    // still caught, whether the other channel reads or writes it. This must come before the
    // unlink, which would take the name from a file in use.
    for (int other = 1; other <= ChannelCount; ++other) {
      if (other == channel || !is_open(other)) continue;
      const Slot& o = slots_[static_cast<std::size_t>(other - 1)];
      const FileStatus& id = o.input ? o.input->identity() : o.output->identity();
      if (id.same_file(target)) fail(error::FileAlreadyOpen, place::OutputSameFile);
    }
    // Deleting removes the name (a link, not what it leads to).
    if (const int u = fs_.unlink(path); u != 0 && u != ENOENT)
      fail(open_output_failure_code(u), place::OutputUnlink, u);
  } else if (e != ENOENT) {
    fail(open_output_failure_code(e), place::OutputNameStatus, e);
  }

  std::unique_ptr<HostFile> file;
  if (const int e = fs_.create(path, file); e != 0) fail(open_output_failure_code(e), place::OutputCreate, e);
  s.output = std::make_unique<OutputStream>(std::move(file), block_size_);
}

void Channels::close_channel(int channel) {
  Slot& s = slot(channel);
  if (s.input) {
    // The stream leaves the slot before it is closed, so a close that throws still leaves the
    // channel free to be opened again.
    std::unique_ptr<InputStream> in = std::move(s.input);
    if (reading_ahead_ == channel) reading_ahead_ = 0;
    in->close();
  }
  if (s.output) {
    std::unique_ptr<OutputStream> out = std::move(s.output);
    out->close();
  }
}

void Channels::close_all() {
  // A failure does not stop the loop; the first one is rethrown after the last channel, and later
  // ones are dropped.
  std::exception_ptr first;
  for (int ch = 1; ch <= ChannelCount; ++ch) {
    try {
      close_channel(ch);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// A channel open for output fails here with InputPastEnd, but in at_end with BadFileMode, so
// at_end makes its own checks instead of calling this.
InputStream& Channels::input(int channel) {
  Slot& s = slot(channel);
  if (s.output) fail(error::InputPastEnd, place::ReadOnOutput);
  if (!s.input) fail(error::BadFileNumber, place::ChannelNotOpen);
  return *s.input;
}

OutputStream& Channels::output(int channel) {
  Slot& s = slot(channel);
  if (s.input) fail(error::BadFileMode, place::WriteOnInput);
  if (!s.output) fail(error::BadFileNumber, place::ChannelNotOpen);
  return *s.output;
}

bool Channels::at_end(int channel) {
  Slot& s = slot(channel);
  if (s.output) fail(error::BadFileMode, place::AtEndOnOutput);
  if (!s.input) fail(error::BadFileNumber, place::ChannelNotOpen);
  return s.input->at_end();
}

std::string Channels::read_line(int channel) { return std::string(input(channel).read_line()); }

std::string Channels::read_char(int channel) {
  return std::string(1, static_cast<char>(input(channel).read_char()));
}

void Channels::write_text(int channel, std::string_view text) { output(channel).write_text(text); }

void Channels::write_line(int channel, std::string_view text) { output(channel).write_line(text); }

}  // namespace kestra
