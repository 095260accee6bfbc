// Splitting a 936 text on a delimiter text, in one linear pass.
// Characters, positions and case are as text/primitives.h describes them:
// a byte of 0x80 or more leads a two-byte character, positions are 1-based
// byte positions in an int, and ignoring case folds 'A'..'Z' only.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// Splits on `delimiter` (left out: ","; never ignores case); steps by
// characters. At most `maxElements` elements (left out: no limit; negative
// counts as 0), the rest of the text being dropped once the limit is reached.
// A leading delimiter gives an empty first element, two adjacent ones an empty
// element between them, a trailing one no empty last element.
//   splitText("a,,b") == {"a", "", "b"};  splitText(",a,") == {"", "a"}
//   splitText(",") == {""};  splitText("") == {};  splitText("abc", "") == {"abc"}
//   splitText("a;b;c", ";", 2) == {"a", "b"}
[[nodiscard]] TextArray splitText(std::string_view text,
                                  std::optional<std::string_view> delimiter = std::nullopt,
                                  std::optional<int> maxElements = std::nullopt);

}  // namespace srcpick
