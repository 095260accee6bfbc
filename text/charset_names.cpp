/*
 * Maps Charset values to their names and ICU converter names through kCharsets, and labels to
 * charsets through kLabels. kCharsets is built from charset_names.inc in enum order, so an enum
 * value indexes it directly. kLabels is checked at compile time to be sorted for binary search.
 */
#include "text/charset_names.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "text/ascii.h"

namespace srcpick {
namespace {

struct CharsetInfo {
  std::string_view name;
  const char* icu;  // nullptr: decoded here
};

constexpr CharsetInfo kCharsets[] = {
#define SRCPICK_CHARSET(id, name, icu) {name, icu},
#include "text/charset_names.inc"
#undef SRCPICK_CHARSET
};
// The names and the enum are built from the same .inc, and this check catches a row added to only
// one of them.
static_assert(std::size(kCharsets) == kCharsetCount);

struct Label {
  std::string_view label;
  Charset charset;
};

constexpr Label kLabels[] = {
#include "text/charset_labels.inc"
};

// A strict < also rejects duplicate labels.
constexpr bool labelsSorted() {
  for (std::size_t i = 1; i < std::size(kLabels); ++i) {
    if (!(kLabels[i - 1].label < kLabels[i].label)) return false;
  }
  return true;
}
static_assert(labelsSorted(), "charset_labels.inc must be sorted for the binary search");

// White space as the encoding standard knows it.
constexpr bool isAsciiSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

std::string_view charsetName(Charset charset) {
  const auto i = static_cast<std::size_t>(charset);
  // Out of range gives an empty view, not a read past the table.
  return i < std::size(kCharsets) ? kCharsets[i].name : std::string_view();
}

const char* charsetIcuName(Charset charset) {
  const auto i = static_cast<std::size_t>(charset);
  return i < std::size(kCharsets) ? kCharsets[i].icu : nullptr;
}

std::optional<Charset> charsetForLabel(std::string_view label) {
  while (!label.empty() && isAsciiSpace(label.front())) label.remove_prefix(1);
  while (!label.empty() && isAsciiSpace(label.back())) label.remove_suffix(1);
  // Anything longer than 32 bytes is rejected before a copy is made.
  if (label.empty() || label.size() > 32) return std::nullopt;  // the longest label has 19
  std::string key(label);
  // Labels in the table are lower case, so the key is folded to ASCII lower case to ignore case.
  for (char& c : key) c = asciiLower(c);
  const auto* it = std::lower_bound(std::begin(kLabels), std::end(kLabels), key,
                                    [](const Label& l, const std::string& k) { return l.label < k; });
  // lower_bound finds the first label not below the key, so only an exact match counts.
  if (it == std::end(kLabels) || it->label != key) return std::nullopt;
  return it->charset;
}

}  // namespace srcpick
