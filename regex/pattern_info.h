// What the classic dialect's translator knows of a pattern before it runs:
// whether the pattern is one at all, and whether its matches stay within one
// line, so that a caller may search a text line by line.
//
//   patternInfo("id=[0-9]+.*?;")  -> valid, withinLines
//   patternInfo("a\\s.*?;")       -> valid, not withinLines (\s matches a line end)
//   patternInfo("a(")             -> not valid
//
// Edge cases: "." never matches a line end; a negated class, \s, \D, \W, a
// written line break (\n, \r, \x0a, \u2028, a raw CR or LF, \cJ) or a class
// holding one can. Texts are 936; "#引号" is not read (replace it first).
#pragma once

#include <string_view>

namespace srcpick {

struct PatternInfo {
  bool valid = false;        // the translator takes it
  bool withinLines = false;  // no element can match CR, LF, U+2028 or U+2029
};

[[nodiscard]] PatternInfo patternInfo(std::string_view pattern, bool multiline = true);

}  // namespace srcpick
