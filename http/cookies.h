// Folding the cookies a response set into the cookies a caller holds.
//
// A cookie text is name=value items. On input they are separated by ';' and
// may hold spaces anywhere; on output they are joined by "; " and hold none.
// Names are the text before the first '=', trimmed, compared byte for byte
// with case ("ID" and "id" are two cookies).
#pragma once

#include <string_view>

#include "text/text.h"

namespace srcpick {

// Merges `newCookies` into `oldCookies`: the new items in their order, then
// the old items whose names the new text lacks (only the first old item of a
// name); items ending in "=deleted" are left out (so a deleting new item
// removes the cookie), and an item repeated byte for byte survives only at its
// first place. `oldCookies` receives the merged text and `newCookies` loses
// every space (0x20 and 0xA1 0xA1). Returns a copy of the merged text.
//   old "lang=en; uid=7", new "lang=zh; view=list"
//     -> "lang=zh; view=list; uid=7", new becomes "lang=zh;view=list"
//   old "a=1; b=2; a=3", new "b=deleted; c=4; c=4" -> "c=4; a=1"
Text mergeCookies(Text& oldCookies, Text& newCookies);

// The item's name: the text before its first '=', trimmed; the whole item
// (trimmed) when it has no '='.  cookieName(" a =1") == "a"; cookieName("=x") == "".
[[nodiscard]] Text cookieName(std::string_view item);

// Whether some item of `items` has the name `name` (exact bytes).
[[nodiscard]] bool hasCookieName(const TextArray& items, std::string_view name);

// Drops every part of `text` (split on `separator`) that already occurred
// earlier, byte for byte, and joins the rest with `separator`. A separator
// at the very end adds no part.
//   dropDuplicates("a; b; a", "; ") == "a; b";  dropDuplicates("a;b", "; ") == "a;b"
[[nodiscard]] Text dropDuplicates(std::string_view text, std::string_view separator);

// 1-based index of the first item equal to `text`, or -1.
[[nodiscard]] int indexOfText(const TextArray& items, std::string_view text);

}  // namespace srcpick
