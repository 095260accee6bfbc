// Replacing occurrences of one 936 text by another in one linear pass.
// Characters, positions and case are as text/primitives.h describes them:
// a byte of 0x80 or more leads a two-byte character, positions are 1-based
// byte positions in an int, and ignoring case folds 'A'..'Z' only.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// Replaces occurrences of `sought` by `replacement`; steps by characters.
// The first start - 1 bytes are copied unsearched. At most `count`
// replacements are made (left out or negative: all; 0: none). `matchCase`
// true compares exactly, false folds 'A'..'Z'. Replacements never overlap and
// are never searched again. A lead byte that ends the text is dropped when
// the scan reaches it. The text comes back unchanged when it or `sought` is
// empty, the start lies past the end, or count is 0.
//   replaceText("aXbx", "x", "-", {}, {}, false) == "a-b-"
//   replaceText("xxxx", "x", "-", 3, {}, true) == "xx--"
//   replaceText("aaa", "aa", "b", {}, {}, true) == "ba"
[[nodiscard]] Text replaceText(std::string_view text, std::string_view sought,
                               std::string_view replacement = {}, std::optional<int> start = std::nullopt,
                               std::optional<int> count = std::nullopt, bool matchCase = true);

}  // namespace srcpick
