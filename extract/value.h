// The value of a match: the text between the markers, which is what the
// ".*?" of BEFORE.*?AFTER took, without the before- and after-text. This is
// what a user of --value wants from "价格：12元" with -B 价格： -A 元: "12".
//
// Plain markers (no pattern syntax, as is usual) are cut off by their length
// once the match is seen to start and end with them; anything else is read
// from a group around the ".*?" of the same pattern run over the match, with
// the after-text's back-references renumbered past the new group. Should the
// pattern not find itself again in the match alone (an assertion that looked
// beyond it), the value is the whole match, never a wrong cut. Texts are 936.
//
//   MatchValue v("id=", ";");  v.of("ID=42;") == "42"
//   MatchValue w("<(b)>", "</\\1>");  w.of("<b>x</b>") == "x"
#pragma once

#include <string_view>

#include "regex/regex_object.h"
#include "text/text.h"

namespace srcpick {

class MatchValue {
 public:
  MatchValue(std::string_view before, std::string_view after);

  // The value of `match`, a whole match of before.*?after.
  [[nodiscard]] Text of(std::string_view match);

 private:
  // The plain texts of the markers ("#引号" read as '"'), when both are plain.
  bool plain_ = false;
  Text plainBefore_, plainAfter_;
  Text pattern_;  // before + "(.*?)" + after renumbered
  int group_ = 1;
  RegexObject regex_;
};

}  // namespace srcpick
