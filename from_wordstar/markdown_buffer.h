#pragma once
// The Markdown writer's output as it gathers: a growing block of bytes
// that the escaping writes into directly, sixteen bytes at a time and
// with room to spare, which a std::string would have to fill first.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace kestra::markdown {

class Buffer {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_.get(), size_}; }
  void clear() { size_ = 0; }

  // Room for at least n more bytes at end().
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  // The bytes written at room() that now belong to the buffer.
  void commit(char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

  void append(std::string_view bytes) {
    const std::size_t n = bytes.size();
    char* p = room(n);
    const char* from = bytes.data();
    // Marks and spaces are a few bytes: moves of fixed size, not a call.
    if (n >= 16) {
      std::memcpy(p, from, n);
    } else if (n >= 8) {
      std::memcpy(p, from, 8);
      std::memcpy(p + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(p, from, 4);
      std::memcpy(p + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      p[0] = from[0];
      p[n / 2] = from[n / 2];
      p[n - 1] = from[n - 1];
    }
    size_ += n;
  }
  void append(std::size_t count, char c) {
    if (count == 0) return;
    std::memset(room(count), c, count);
    size_ += count;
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
  void grow(std::size_t n) {
    std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace kestra::markdown
