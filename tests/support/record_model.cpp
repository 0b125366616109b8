#include "support/record_model.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

namespace kestra::test {

InputRecordModel::InputRecordModel(std::string file) : file_(std::move(file)) { fetch(); }

void InputRecordModel::fetch() {
  std::memset(record_, 0, sizeof record_);
  if (read_ < file_.size()) {
    const std::size_t n = std::min<std::size_t>(128, file_.size() - read_);
    std::memcpy(record_, file_.data() + read_, n);
    read_ += n;
    in_buffer_ = remaining_ = 128;
  } else {
    in_buffer_ = remaining_ = 0;
  }
}

int InputRecordModel::take() {
  for (;;) {
    if (remaining_ != 0) {
      const std::uint8_t b = record_[128 - remaining_];
      --remaining_;
      if (b == 0x1A) {
        in_buffer_ = remaining_ = 0;
        return -1;
      }
      return b;
    }
    if (in_buffer_ == 0) return -1;
    fetch();
  }
}

bool InputRecordModel::at_end() {
  for (;;) {
    if (in_buffer_ == 0) return true;
    if (remaining_ == 0) {
      fetch();
      continue;
    }
    return record_[128 - remaining_] == 0x1A;
  }
}

std::string InputRecordModel::read_line(LineEnd ends) {
  int b = take();
  if (b < 0) throw Failure(error::InputPastEnd, 0);
  std::string line;
  const auto full = [&] { return line.size() == 255; };
  for (;;) {
    if (b < 0) return line;
    if (b == 0x0D) {
      const int c = take();
      if (c >= 0 && c != 0x0A) give_back();
      return line;
    }
    if (b == 0x0A) {
      if (ends == LineEnd::cr_or_lf) return line;
      line.push_back('\n');
      if (full()) return line;
      for (;;) {
        const int c = take();
        if (c == 0x0A) {
          line.push_back('\n');
          if (full()) return line;
          continue;
        }
        if (c == 0x0D) {
          line.push_back('\r');
          if (full()) return line;
        } else if (c >= 0) {
          give_back();
        }
        break;
      }
    } else if (b != 0x00) {
      line.push_back(static_cast<char>(b));
      if (full()) return line;
    }
    b = take();
  }
}

std::uint8_t InputRecordModel::read_char() {
  const int b = take();
  return b < 0 ? 0x1A : static_cast<std::uint8_t>(b);
}

void OutputRecordModel::put(std::uint8_t byte) {
  if (count_ == 128) {
    file_.append(reinterpret_cast<const char*>(record_), 128);
    count_ = 0;
  }
  record_[count_++] = byte;
}

void OutputRecordModel::write_text(const std::string& text) {
  for (char c : text) put(static_cast<std::uint8_t>(c));
}

std::string OutputRecordModel::close() {
  put(0x1A);
  file_.append(reinterpret_cast<const char*>(record_), 128);
  return file_;
}

}  // namespace kestra::test
