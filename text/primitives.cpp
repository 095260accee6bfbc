#include "text/primitives.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>

namespace srcpick {
namespace {

using u8 = unsigned char;

constexpr u8 kFullWidthLead = 0xA1;  // A1 A1 is the full-width space

u8 at(std::string_view s, std::size_t i) noexcept { return static_cast<u8>(s[i]); }
bool isLead(u8 b) noexcept { return b >= 0x80; }
u8 foldAscii(u8 b) noexcept { return (b >= 'A' && b <= 'Z') ? static_cast<u8>(b + 0x20) : b; }

// Offset where a scan begins for a 1-based start position: start - 1, at
// least 0; left out means 0. Computed in 64 bits so INT_MIN cannot overflow.
std::size_t scanOffset(std::optional<int> start) noexcept {
  if (!start) return 0;
  const long long k = static_cast<long long>(*start) - 1;
  return k < 0 ? 0 : static_cast<std::size_t>(k);
}

bool equalAt(std::string_view text, std::size_t i, std::string_view sought, bool ignoreCase) noexcept {
  if (!ignoreCase) return text.compare(i, sought.size(), sought) == 0;
  for (std::size_t j = 0; j < sought.size(); ++j) {
    if (foldAscii(at(text, i + j)) != foldAscii(at(sought, j))) return false;
  }
  return true;
}

// Length of the character at i: 2 on a lead byte, else 1. A lead byte that
// ends the text reports 0, which the callers take as "the scan ends here".
std::size_t charLength(std::string_view s, std::size_t i) noexcept {
  if (!isLead(at(s, i))) return 1;
  return i + 1 < s.size() ? 2 : 0;
}

// Space width at i: 1 for 0x20, 2 for A1 A1, 0 for anything else.
std::size_t spaceAt(std::string_view s, std::size_t i) noexcept {
  if (at(s, i) == 0x20) return 1;
  if (at(s, i) == kFullWidthLead && i + 1 < s.size() && at(s, i + 1) == kFullWidthLead) return 2;
  return 0;
}

int toPosition(std::size_t offset) noexcept { return static_cast<int>(offset + 1); }

}  // namespace

int textLength(std::string_view text) noexcept {
  return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
}

int compareText(std::string_view a, std::string_view b) noexcept {
  // std::string_view compares char_traits<char>, which is unsigned bytes.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Text concatText(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (auto p : parts) total += p.size();
  std::string out;
  out.reserve(total);
  for (auto p : parts) out.append(p);
  return Text(std::move(out));
}

Text leftText(std::string_view text, int n) {
  if (n <= 0) return {};
  return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text rightText(std::string_view text, int n) {
  if (n <= 0) return {};
  const auto k = std::min<std::size_t>(static_cast<std::size_t>(n), text.size());
  return Text(text.substr(text.size() - k));
}

Text midText(std::string_view text, int p, int n) {
  if (p < 1 || static_cast<std::size_t>(p) > text.size() || n <= 0) return {};
  return Text(text.substr(static_cast<std::size_t>(p) - 1, static_cast<std::size_t>(n)));
}

int findText(std::string_view text, std::string_view sought, std::optional<int> start,
             bool ignoreCase) noexcept {
  const std::size_t L = text.size(), m = sought.size();
  std::size_t i = scanOffset(start);
  if (i >= L) return -1;
  if (m == 0) return 1;
  const u8 first = ignoreCase ? foldAscii(at(sought, 0)) : at(sought, 0);
  while (L - i >= m) {
    const u8 b = ignoreCase ? foldAscii(at(text, i)) : at(text, i);
    if (b == first && equalAt(text, i, sought, ignoreCase)) return toPosition(i);
    const std::size_t step = charLength(text, i);
    if (step == 0) break;
    i += step;
  }
  return -1;
}

int findTextReverse(std::string_view text, std::string_view sought, std::optional<int> start,
                    bool ignoreCase) noexcept {
  const std::size_t L = text.size(), m = sought.size();
  const std::size_t range = start ? std::min(scanOffset(start), L) : L;
  if (range == 0) return -1;
  if (m == 0) return 1;
  int last = -1;
  std::size_t i = 0;
  while (range - i >= m) {
    if (equalAt(text, i, sought, ignoreCase)) last = toPosition(i);
    const std::size_t step = charLength(text, i);
    if (step == 0 || i + step > range) break;
    i += step;
  }
  return last;
}

Text replaceText(std::string_view text, std::string_view sought, std::string_view replacement,
                 std::optional<int> start, std::optional<int> count, bool matchCase) {
  const std::size_t L = text.size(), m = sought.size();
  const std::size_t k = scanOffset(start);
  long long left = count ? *count : -1;  // negative: no limit
  if (L == 0 || m == 0 || k >= L || left == 0) return Text(text);

  std::string out;
  out.reserve(L);
  out.append(text.substr(0, k));
  std::size_t i = k;
  std::size_t copied = k;  // text[copied, i) is still owed to `out`; copied in runs
  while (L - i >= m) {
    if (equalAt(text, i, sought, !matchCase)) {
      out.append(text.substr(copied, i - copied));
      out.append(replacement);
      i += m;
      copied = i;
      if (left > 0 && --left == 0) break;
      continue;
    }
    const std::size_t step = charLength(text, i);
    if (step == 0) {  // a lone lead byte at the end is dropped
      out.append(text.substr(copied, i - copied));
      return Text(std::move(out));
    }
    i += step;
  }
  out.append(text.substr(copied));
  return Text(std::move(out));
}

TextArray splitText(std::string_view text, std::optional<std::string_view> delimiter,
                    std::optional<int> maxElements) {
  const std::string_view delim = delimiter.value_or(",");
  const long long limit = maxElements ? std::max(*maxElements, 0) : -1;
  TextArray out;
  if (text.empty() || limit == 0) return out;
  if (delim.empty()) {
    out.emplace_back(text);
    return out;
  }
  const std::size_t L = text.size(), d = delim.size();
  std::size_t piece = 0, i = 0;
  while (L - i >= d) {
    if (text.compare(i, d, delim) == 0) {
      out.emplace_back(text.substr(piece, i - piece));
      i += d;
      piece = i;
      if (limit > 0 && static_cast<long long>(out.size()) == limit) return out;
      continue;
    }
    const std::size_t step = charLength(text, i);
    if (step == 0) break;
    i += step;
  }
  if (piece < L) out.emplace_back(text.substr(piece));
  return out;
}

Text trimBoth(std::string_view text) {
  const std::size_t L = text.size();
  std::size_t i = 0;
  while (i < L) {
    const std::size_t w = spaceAt(text, i);
    if (w == 0) break;
    i += w;
  }
  const std::size_t begin = i;
  std::size_t end = begin;  // one past the last character that is not a space
  while (i < L) {
    if (const std::size_t w = spaceAt(text, i)) {
      i += w;
      continue;
    }
    const std::size_t step = charLength(text, i);
    if (step == 0) break;  // a lone lead byte at the end is cut off
    i += step;
    end = i;
  }
  return Text(text.substr(begin, end - begin));
}

Text removeAllSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const std::size_t L = text.size();
  std::size_t i = 0;
  while (i < L) {
    if (const std::size_t w = spaceAt(text, i)) {
      i += w;
      continue;
    }
    const std::size_t step = charLength(text, i);
    if (step == 0) break;
    out.append(text.substr(i, step));
    i += step;
  }
  return Text(std::move(out));
}

Text toLowerCase(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size();) {
    const u8 b = at(out, i);
    if (isLead(b)) {
      i += 2;  // the trail byte is never folded; a lone lead at the end is kept
    } else {
      out[i] = static_cast<char>(foldAscii(b));
      ++i;
    }
  }
  return Text(std::move(out));
}

Text toFullWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    const u8 b = at(text, i);
    if (isLead(b)) {
      if (i + 1 >= text.size()) break;
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (b == 0x20) {
      out.append("\xA1\xA1");
    } else if (b == 0x7E) {
      out.append("\xA1\xAB");
    } else if (b >= 0x21 && b <= 0x7D) {
      out.push_back('\xA3');
      out.push_back(static_cast<char>(b + 0x80));
    } else {
      out.push_back(static_cast<char>(b));
    }
    ++i;
  }
  return Text(std::move(out));
}

Text toHalfWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const u8 b = at(text, i);
    if (!isLead(b)) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const u8 t = at(text, i + 1);
    if (b == 0xA3 && t >= 0xA1 && t <= 0xFE) {
      out.push_back(static_cast<char>(t - 0x80));
    } else if (b == 0xA1 && t == 0xA1) {
      out.push_back(' ');
    } else if (b == 0xA1 && t == 0xAB) {
      out.push_back('~');
    } else if (b == 0xA1 && (t == 0xEE || t == 0xEF)) {
      out.push_back('*');
    } else {
      out.append(text.substr(i, 2));
    }
    i += 2;
  }
  return Text(std::move(out));
}

int32_t toInt(std::string_view text) {
  const Text folded = toHalfWidth(text);
  const std::string_view s = folded.view();
  std::size_t i = 0;
  while (i < s.size() && ((s[i] >= 0x09 && s[i] <= 0x0D) || s[i] == 0x20)) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint32_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(s[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

Text intToText(int32_t value) { return Text(std::to_string(value)); }

Text charFromCode(int code) {
  if (code < 1 || code > 255) return {};
  return Text(std::string(1, static_cast<char>(code)));
}

Text blankText(int n) {
  if (n <= 0) return {};
  return Text(std::string(static_cast<std::size_t>(n), ' '));
}

Bytes textToBytes(std::string_view text) { return Bytes(text); }

Text bytesToText(const Bytes& bytes) { return Text(bytes.view()); }

int bytesLength(const Bytes& bytes) noexcept {
  return static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
}

Bytes bytesLeft(const Bytes& bytes, int n) {
  if (n <= 0) return {};
  return Bytes(bytes.view().substr(0, static_cast<std::size_t>(n)));
}

Bytes blankBytes(int n) {
  if (n <= 0) return {};
  return Bytes(std::string(static_cast<std::size_t>(n), '\0'));
}

Bytes concatBytes(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (auto p : parts) total += p.size();
  std::string out;
  out.reserve(total);
  for (auto p : parts) out.append(p);
  return Bytes(std::move(out));
}

bool bytesEqual(const Bytes& a, const Bytes& b) noexcept { return a == b; }

int32_t bitOr(std::initializer_list<int32_t> values) noexcept {
  uint32_t r = 0;
  for (auto v : values) r |= static_cast<uint32_t>(v);
  return static_cast<int32_t>(r);
}

Text executableName() {
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  const std::string_view path(buf.data(), static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return Text(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace srcpick
