// Text without the heap: a view of characters that somebody else keeps, and a small fixed buffer
// for the texts the program makes (numbers, labels, lines of frame characters).
#pragma once

#include <cstddef>

namespace kestrilo {

class Text {
 public:
  constexpr Text() = default;
  // From a string literal or any text ending in a zero byte; implicit, so literals pass as Text.
  constexpr Text(const char* text) : data_(text), size_(LengthOf(text)) {}
  constexpr Text(const char* text, size_t size) : data_(text), size_(size) {}

  constexpr const char* data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr char operator[](size_t i) const { return data_[i]; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  // At most the first n characters.
  constexpr Text First(size_t n) const { return Text(data_, n < size_ ? n : size_); }

  friend constexpr bool operator==(Text a, Text b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i) {
      if (a.data_[i] != b.data_[i]) return false;
    }
    return true;
  }

 private:
  static constexpr size_t LengthOf(const char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
  }

  const char* data_ = "";
  size_t size_ = 0;
};

// Up to N characters kept by value. What does not fit is dropped.
template <size_t N>
class FixedText {
 public:
  constexpr FixedText() = default;
  constexpr FixedText(Text text) { Append(text); }

  constexpr FixedText& Append(char c) {
    if (size_ < N) text_[size_++] = c;
    return *this;
  }
  constexpr FixedText& Append(Text text) {
    for (char c : text) Append(c);
    return *this;
  }
  constexpr FixedText& Repeat(char c, size_t count) {
    for (size_t i = 0; i < count && size_ < N; ++i) Append(c);
    return *this;
  }

  constexpr size_t size() const { return size_; }
  constexpr char operator[](size_t i) const { return text_[i]; }
  constexpr Text text() const { return Text(text_, size_); }
  // A view into this buffer: it must not outlive it.
  constexpr operator Text() const { return text(); }

 private:
  char text_[N] = {};
  size_t size_ = 0;
};

}  // namespace kestrilo
