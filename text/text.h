// The three value types every layer of srcpick speaks: Text, Bytes, TextArray.
//
// Text is an immutable run of 8-bit bytes in code page 936 that never holds a
// zero byte. Whatever a Text is built from is cut at its first zero byte, the
// way a C string filled by a system call would be read, so the invariant holds
// by construction. Lengths count bytes and positions in the primitives are
// 1-based byte positions; a two-byte character occupies two of them.
//
// Bytes is a byte sequence with explicit length that may hold zero bytes (a
// response body, UTF-16 code units). TextArray is what splitText produces.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/memory.h"

namespace srcpick {

// `s` up to its first zero byte: how a Text reads whatever it is built from,
// as a C string filled by a system call would be read.
//   untilZeroByte("a\0b") == "a";  untilZeroByte("ab") == "ab";  untilZeroByte("") == ""
[[nodiscard]] inline std::string_view untilZeroByte(std::string_view s) noexcept {
  const void* z = s.empty() ? nullptr : std::memchr(s.data(), 0, s.size());
  return z ? s.substr(0, static_cast<std::size_t>(static_cast<const char*>(z) - s.data())) : s;
}

// Two rules tell where a character of a 936 text ends; each has its users.
//
// The primitives step by lead bytes: any byte of 0x80 or more takes the byte
// after it along, so positions and searches never land inside a pair.
//   isSteppingLead(0x80) == true;  isSteppingLead('a') == false
[[nodiscard]] constexpr bool isSteppingLead(unsigned char b) noexcept { return b >= 0x80; }

// The code page itself: 0x81..0xFE lead a two-byte character, while 0x80 (the
// euro sign) and 0xFF stand alone. Conversions follow it, and so do UTF-16
// offsets into a converted text (one unit per character).
//   isCodePageLead(0x80) == false;  isCodePageLead(0xD6) == true
[[nodiscard]] constexpr bool isCodePageLead(unsigned char b) noexcept { return b >= 0x81 && b <= 0xFE; }

class Text {
 public:
  Text() = default;
  // All constructors stop at the first zero byte. nullptr gives the empty text.
  Text(const char* s) : s_(s ? s : "") {}             // NOLINT(google-explicit-constructor)
  Text(std::string_view s) : s_(untilZeroByte(s)) {}  // NOLINT(google-explicit-constructor)
  Text(std::string s) : s_(std::move(s)) {            // NOLINT(google-explicit-constructor)
    s_.resize(untilZeroByte(s_).size());
  }

  [[nodiscard]] std::string_view view() const noexcept { return s_; }
  operator std::string_view() const noexcept { return s_; }  // NOLINT
  // Zero-terminated, for calls that want a C string.
  [[nodiscard]] const char* c_str() const noexcept { return s_.c_str(); }
  [[nodiscard]] const std::string& str() const noexcept { return s_; }
  [[nodiscard]] std::size_t size() const noexcept { return s_.size(); }
  [[nodiscard]] bool empty() const noexcept { return s_.empty(); }
  // Hands the storage over without a copy; the Text is left empty.
  [[nodiscard]] std::string release() noexcept { return std::exchange(s_, {}); }

  friend bool operator==(const Text&, const Text&) = default;
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) { return a.view() == std::string_view(b); }
  friend bool operator==(const Text& a, const std::string& b) { return a.view() == std::string_view(b); }

 private:
  // For converters whose output cannot hold a zero byte: skips the scan,
  // which on a page of tens of megabytes is a pass of its own.
  struct ZeroFree {};
  Text(std::string s, ZeroFree) noexcept : s_(std::move(s)) {}
  friend Text utf8ToGbk(std::string_view text);
  friend Text checkedGbk(std::string_view text);

  std::string s_;
};

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string data) : d_(std::move(data)) {}
  explicit Bytes(std::string_view data) : d_(data) {}
  Bytes(const void* data, std::size_t n) : d_(static_cast<const char*>(data), n) {}

  [[nodiscard]] std::string_view view() const noexcept { return d_; }
  [[nodiscard]] const char* data() const noexcept { return d_.data(); }
  [[nodiscard]] std::size_t size() const noexcept { return d_.size(); }
  [[nodiscard]] bool empty() const noexcept { return d_.empty(); }

  // Builders: appends are amortised, so growing a body chunk by chunk is linear.
  void append(std::string_view more) { d_.append(more); }
  // A large reservation is backed by huge pages where the system offers them.
  void reserve(std::size_t n) {
    d_.reserve(n);
    adviseHugePages(d_.data(), d_.capacity());
  }
  void clear() noexcept { d_.clear(); }
  [[nodiscard]] std::string release() noexcept { return std::exchange(d_, {}); }

  friend bool operator==(const Bytes&, const Bytes&) = default;

 private:
  std::string d_;
};

// Elements are numbered 1..count in the documentation of the primitives; in
// code it is an ordinary vector (element k is at index k - 1).
using TextArray = std::vector<Text>;

}  // namespace srcpick
