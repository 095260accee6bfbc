// Cutting a value out of a larger text by the texts around it.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// The five bytes "#引号" in code page 936. In markers (and regex patterns that
// ask for it) each occurrence stands for one double quote, so a marker that
// must hold a quote can be typed without one.
inline constexpr std::string_view kQuoteMarker = "#\xD2\xFD\xBA\xC5";

// `text` with each "#引号" turned into '"', searched as the primitives search
// (from the left, by characters).
//   replaceQuoteMarker("a=#引号1#引号") == "a=\"1\"";  replaceQuoteMarker("ab") == "ab"
[[nodiscard]] Text replaceQuoteMarker(std::string_view text);

// What stands between the first `before` at or after `start` and the first
// `after` behind it; "" when either is missing. Both markers have "#引号"
// turned into '"' first. `start` of 0 or below (or left out) searches from
// position 1. `ignoreCase` folds 'A'..'Z' in both searches. A marker that
// would stand past position INT_MAX (texts over 2^31 - 1 bytes) counts as
// missing.
//   textBetween("a[b]c", "[", "]") == "b";     textBetween("a[bc", "[", "]") == ""
//   textBetween("x=1;y=2;", "=", ";") == "1";  textBetween("ab;c", "", ";") == "ab"
//   textBetween("ab[", "[", "]") == "" (the after-search starts past the end)
//   an empty `after` always gives ""
[[nodiscard]] Text textBetween(std::string_view text, std::string_view before, std::string_view after,
                               std::optional<int> start = std::nullopt, bool ignoreCase = false);

// Everything after the first ':' with spaces (0x20, 0xA1 0xA1) trimmed from
// both ends; "" without a colon. CR and LF are kept.
//   headerValue("User-Agent:  abc ") == "abc";  headerValue("a:b:c") == "b:c"
[[nodiscard]] Text headerValue(std::string_view text);

}  // namespace srcpick
