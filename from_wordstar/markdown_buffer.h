#pragma once
// The Markdown writer's output as it gathers: a growing block of bytes
// that the escaping writes into directly, sixteen bytes at a time and
// with room to spare, which a std::string would have to fill first.
//
// Or the same straight in an output stream's window: the bytes are then
// stored where the stream sends them from, and copied no more. Such a
// buffer gives no more than MaxRoom bytes of room at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/byte_scan.h"
#include "platform/streams.h"

namespace kestra::markdown {

// The most room a caller asks at once: what a stream's window holds.
inline constexpr std::size_t MaxRoom = OutputStream::WindowSize;

class Buffer {
 public:
  Buffer() = default;
  // Over `stream`, which nothing else writes to until flush().
  explicit Buffer(OutputStream& stream) : stream_(&stream) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Of a buffer over a stream: what is in its window, not yet handed over.
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }
  void clear() { size_ = 0; }

  // Room for at least n more bytes at end() (over a stream, n <= MaxRoom).
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) [[unlikely]] grow(n);
    return data_ + size_;
  }
  // The bytes written at room() that now belong to the buffer.
  void commit(char* end) { size_ = static_cast<std::size_t>(end - data_); }

  // Over a stream: hands what is written over to it, which others may then
  // write to; the buffer takes the stream's window again when next written.
  void flush() {
    if (stream_ == nullptr || data_ == nullptr) return;
    stream_->commit(reinterpret_cast<std::uint8_t*>(data_ + size_));
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  void append(std::string_view bytes) {
    const std::size_t n = bytes.size();
    if (n > MaxRoom) [[unlikely]] return append_long(bytes);
    char* p = room(n);
    const char* from = bytes.data();
    // Marks and spaces are a few bytes: moves of fixed size, not a call.
    if (n >= 16) {
      std::memcpy(p, from, n);
    } else {
      copy_short(from, n, p);
    }
    size_ += n;
  }
  void append(std::size_t count, char c) {
    // A line's few empty lines: sixteen stored, as many kept.
    if (count <= 16) {
      char* p = room(16);
      std::memset(p, c, 16);
      size_ += count;
      return;
    }
    while (count != 0) {
      const std::size_t n = count < MaxRoom ? count : MaxRoom;
      std::memset(room(n), c, n);
      size_ += n;
      count -= n;
    }
  }
  void push_back(char c) {
    *room(1) = c;
    ++size_;
  }
  Buffer& operator+=(char c) {
    push_back(c);
    return *this;
  }
  Buffer& operator+=(std::string_view bytes) {
    append(bytes);
    return *this;
  }

 private:
  [[gnu::noinline]] void append_long(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t n = bytes.size() < MaxRoom ? bytes.size() : MaxRoom;
      std::memcpy(room(n), bytes.data(), n);
      size_ += n;
      bytes.remove_prefix(n);
    }
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    if (stream_ != nullptr) {
      // The window is handed over and taken again: after the hand-over it
      // may lie in another buffer.
      flush();
      data_ = reinterpret_cast<char*>(stream_->window());
      capacity_ = OutputStream::WindowSize;
      return;
    }
    std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ != 0) std::memcpy(data.get(), data_, size_);
    owned_ = std::move(data);
    data_ = owned_.get();
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::unique_ptr<char[]> owned_;
  OutputStream* stream_ = nullptr;
};

}  // namespace kestra::markdown
