// What the texts of an extract allow: whether the pattern stays within one
// line (so a source can be cut after line feeds and run in parts, and a line
// without the after-text passed over), and where such cuts fall.
//
//   isLineLocal("id=", ";") == true;   isLineLocal("a\\s", ";") == false
//   lineAlignedPieces("ab\ncd\nef", 2) == {"ab\n", "cd\n", "ef"}
//
// Edge cases: both texts empty is not line-local (the pattern matches "" at
// the end of one part and again at the start of the next); a line longer
// than the piece size makes one longer piece; a source without a line feed
// stays whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace srcpick {

// Whether the pattern before + ".*?" + after can only match inside one line,
// never matches "", and needs nothing around its match: the texts are not
// both empty and hold only plain characters
// (letters, digits, spaces, non-ASCII characters and the punctuation
// ! " # % & ' , - / : ; < = > @ _ ` ~), with no pattern syntax that could
// match a line break, look around, anchor or repeat. "#引号" counts as '"'.
// Texts are 936.
//   isLineLocal("id=", ";") == true;  isLineLocal("<title>", "</title>") == true
//   isLineLocal("a\\s", ";") == false;  isLineLocal("^id", ";") == false
[[nodiscard]] bool isLineLocal(std::string_view before, std::string_view after);

// ASCII text that every match of before + ".*?" + after contains, for a
// pattern whose texts are not plain: the longer of the texts' plain leading
// characters (ASCII letters, digits and the punctuation isLineLocal allows),
// less the last one when a quantifier follows it; "" when either text holds a
// '|' (an alternative need not contain it) or neither starts plainly.
// `atStart`: it is the before-text's, so every match starts with it. "#引号"
// counts as '"'. Texts are 936.
//   requiredLiteral("id=[0-9]", ";") == {"id=", true}
//   requiredLiteral("[a-z]+", "</b>") == {"</b>", false}
//   requiredLiteral("ab*", "c") == {"a", true};  requiredLiteral("a|b", "c").text == ""
struct RequiredLiteral {
  std::string text;
  bool atStart = false;
};
[[nodiscard]] RequiredLiteral requiredLiteral(std::string_view before, std::string_view after);

// Whether before + ".*?" + after is a pattern whose matches stay within one
// line (as the translator reads it, see regex/pattern_info.h) and all hold
// requiredLiteral: then a text can be searched only in the lines that hold that
// text, and cut after line feeds. isLineLocal texts qualify too.
//   isLineLocalPattern("id=[0-9]", ";") == true;  isLineLocalPattern("id=\\s", ";") == false
//   isLineLocalPattern("[0-9]", ";") == false  (nothing required)
[[nodiscard]] bool isLineLocalPattern(std::string_view before, std::string_view after);

// `source` cut after line feeds into pieces of about `size` bytes (the last
// may be shorter, a long line makes one longer).
[[nodiscard]] std::vector<std::string_view> lineAlignedPieces(std::string_view source, std::size_t size);

// Whether every byte of `text` is ASCII.
[[nodiscard]] bool isAscii(std::string_view text);

}  // namespace srcpick
