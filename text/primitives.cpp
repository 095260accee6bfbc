/*
 * Implements the small byte-level helpers declared in text/primitives.h. These are lengths capped
 * at INT_MAX, 1-based byte cuts that clamp instead of failing, a decimal parser that wraps, and
 * concatenation sized by one reservation. It also reads the running program's file name from
 * /proc/self/exe. Each function builds its result from its arguments alone and keeps no state, and
 * toInt is the only one that calls another helper: it first folds its text with toHalfWidth.
 */
#include "text/primitives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>

namespace srcpick {

int textLength(std::string_view text) noexcept {
  // Sizes above INT_MAX are clamped, so the cast can never produce a negative length.
  return static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
}

int compareText(std::string_view a, std::string_view b) noexcept {
  // std::string_view compares char_traits<char>, which is unsigned bytes.
  const int c = a.compare(b);
  // compare promises only a sign, so it is reduced here to exactly -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Text concatText(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (auto p : parts) total += p.size();
  std::string out;
  // Summing the sizes first lets one reserve cover every append, so the result is allocated once.
  out.reserve(total);
  for (auto p : parts) out.append(p);
  return Text(std::move(out));
}

Text leftText(std::string_view text, int n) {
  if (n <= 0) return {};
  // substr clamps a count that runs past the end, so leftText("abc", 5) takes all three bytes.
  return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text rightText(std::string_view text, int n) {
  if (n <= 0) return {};
  // k is n clamped to the size, so text.size() - k cannot underflow: rightText("abc", 9) gives k =
  // 3 and starts at offset 0.
  const auto k = std::min<std::size_t>(static_cast<std::size_t>(n), text.size());
  return Text(text.substr(text.size() - k));
}

Text midText(std::string_view text, int p, int n) {
  // The 1-based p becomes offset p - 1 only after it is checked against the size, since substr
  // throws for an offset past the end; the length is clamped by substr, so midText("abc", 3, 5)
  // reads from offset 2 and gives "c".
  if (p < 1 || static_cast<std::size_t>(p) > text.size() || n <= 0) return {};
  return Text(text.substr(static_cast<std::size_t>(p) - 1, static_cast<std::size_t>(n)));
}

int32_t toInt(std::string_view text) {
  const Text folded = toHalfWidth(text);
  const std::string_view s = folded.view();
  std::size_t i = 0;
  while (i < s.size() && ((s[i] >= 0x09 && s[i] <= 0x0D) || s[i] == 0x20)) ++i;
  // At most one sign is taken; a second sign is not a digit and ends the number with 0.
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint32_t value = 0;
  // Accumulating in uint32_t makes overflow wrap modulo 2^32 without undefined behaviour:
  // "4294967297" ends at 1.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(s[i] - '0');
  }
  // Negating in unsigned keeps "-2147483648" representable: 2147483648 becomes 0x80000000, which
  // the final cast turns into INT_MIN.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

Text intToText(int32_t value) { return Text(std::to_string(value)); }

Text charFromCode(int code) {
  // Code 0 falls outside 1..255 too, so no one-byte text holding a zero byte is made.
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
  // The OR works on unsigned copies, so negative arguments combine bit for bit.
  for (auto v : values) r |= static_cast<uint32_t>(v);
  return static_cast<int32_t>(r);
}

Text executableName() {
  std::array<char, 4096> buf{};
  // readlink writes no terminator, so one byte is held back; the zero-filled array then leaves
  // buf.data() terminated for the stat call below.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  // A failed or empty read gives the empty text.
  if (n <= 0) return {};
  std::string_view path(buf.data(), static_cast<std::size_t>(n));
  // Linux names a program whose file was removed "<path> (deleted)". Only a
  // file of that very name that is the running one keeps the suffix.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) {
    struct stat running {};
    struct stat named {};
    // stat on /proc/self/exe follows the link to the running program, while buf.data() is the link
    // text with the suffix, so a matching device and inode mean the suffix is part of the real
    // name.
    const bool isNamed = ::stat("/proc/self/exe", &running) == 0 && ::stat(buf.data(), &named) == 0 &&
                         running.st_dev == named.st_dev && running.st_ino == named.st_ino;
    if (!isNamed) path.remove_suffix(kDeleted.size());
  }
  // With no slash the whole path is the name.
  const auto slash = path.rfind('/');
  return Text(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace srcpick
