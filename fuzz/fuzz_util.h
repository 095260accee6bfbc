// Shared helpers for the libFuzzer targets.
//
// A broken invariant must stop the fuzzer with a readable reason, so checks
// print what they compared (as hex, the inputs are arbitrary bytes) and abort:
// libFuzzer then saves the input as a crash file.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace srcpick::fuzz {

inline std::string hex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  return out;
}

[[noreturn]] inline void fail(const char* what, const char* file, int line, std::string_view a = {},
                              std::string_view b = {}) {
  std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n", file, line, what);
  if (!a.empty() || !b.empty()) {
    std::fprintf(stderr, "  got:      \"%s\"\n  expected: \"%s\"\n", hex(a).c_str(), hex(b).c_str());
  }
  std::abort();
}

// Byte equality that, when asked, folds 'A'..'Z' on both sides and nothing
// else: the reference for every case-insensitive search the targets check.
inline bool foldedEqual(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto f = [&](unsigned char c) { return ignoreCase && c >= 'A' && c <= 'Z' ? c + 0x20 : c; };
    if (f(static_cast<unsigned char>(a[i])) != f(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Texts are compared through their views so a Text, a std::string and a
// string_view can meet.
inline void checkEqual(std::string_view got, std::string_view expected, const char* what, const char* file,
                       int line) {
  if (got != expected) fail(what, file, line, got, expected);
}

#define FUZZ_CHECK(cond)                                           \
  do {                                                             \
    if (!(cond)) ::srcpick::fuzz::fail(#cond, __FILE__, __LINE__); \
  } while (0)

#define FUZZ_CHECK_EQ_TEXT(got, expected) \
  ::srcpick::fuzz::checkEqual((got), (expected), #got " == " #expected, __FILE__, __LINE__)

#define FUZZ_CHECK_EQ_INT(got, expected)                                \
  do {                                                                  \
    const long long g_ = (got), e_ = (expected);                        \
    if (g_ != e_) {                                                     \
      std::fprintf(stderr, "  got %lld, expected %lld\n", g_, e_);      \
      ::srcpick::fuzz::fail(#got " == " #expected, __FILE__, __LINE__); \
    }                                                                   \
  } while (0)

// A Text from the input: what a window or a page would hand over, so it is
// cut at its first zero byte like every Text.
inline Text consumeText(FuzzedDataProvider& in, std::size_t maxLength = 256) {
  return Text(in.ConsumeRandomLengthString(maxLength));
}

// A position or count argument: mostly near the text (where the edge cases
// are), sometimes an extreme, sometimes left out.
inline std::optional<int> consumePosition(FuzzedDataProvider& in, std::size_t length) {
  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
      return std::nullopt;
    case 1:
      return INT_MIN;
    case 2:
      return INT_MAX;
    case 3:
      return in.ConsumeIntegral<int>();
    case 4:
      return 0;
    case 5:
      return static_cast<int>(length) + 1;
    default: {
      const int hi = static_cast<int>(length) + 2;
      return in.ConsumeIntegralInRange<int>(-2, hi);
    }
  }
}

inline int consumeInt(FuzzedDataProvider& in, std::size_t length) {
  return consumePosition(in, length).value_or(INT_MAX);
}

inline bool isLead(unsigned char b) { return b >= 0x80; }

// Where a scan that begins at byte `from` stands in turn: one character at a
// time, two bytes on a lead byte. A lead byte that ends the text is visited
// (it can still be compared) but ends the walk.
inline std::vector<std::size_t> cursors(std::string_view s, std::size_t from) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < s.size();) {
    out.push_back(i);
    if (static_cast<unsigned char>(s[i]) >= 0x80) {
      if (i + 1 >= s.size()) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

inline long long offsetOf(std::optional<int> start) {
  if (!start) return 0;
  const long long k = static_cast<long long>(*start) - 1;
  return k < 0 ? 0 : k;
}

// findText as its contract words it: a scan one character at a time,
// comparing at every step. The reference for the linear search.
inline int steppingFind(std::string_view t, std::string_view s, std::optional<int> start, bool ic) {
  const long long k = offsetOf(start);
  if (k >= static_cast<long long>(t.size())) return -1;
  if (s.empty()) return 1;
  for (std::size_t i : cursors(t, static_cast<std::size_t>(k))) {
    if (t.size() - i < s.size()) break;
    if (foldedEqual(t.substr(i, s.size()), s, ic)) return static_cast<int>(i + 1);
  }
  return -1;
}

}  // namespace srcpick::fuzz
