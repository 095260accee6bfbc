// The extract command of the window, without the window: the pattern
// BEFORE.*?AFTER run over a code-page-936 source, what the window shows of
// it, and every match with its byte offset for the longer outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "regex/regex_object.h"
#include "text/text.h"

namespace srcpick {

// What the window's boxes show after the extract command (936 texts).
struct WindowView {
  Text firstMatch;     // 编辑框5: the whole first match, "" when none
  int count = 0;       // the number in the sentence
  Text countSentence;  // 编辑框6: "你获取的匹配文本数量为" + count + "个。谢谢你的使用！"
};

// Runs the window's extract command on `regex`: create(before + ".*?" +
// after, subject, caseSensitive false, multiline true, global true,
// replaceQuoteMarker true), then matchText(1) and matchCount(). `regex`
// keeps every match for reading afterwards. A rejected pattern, like one
// that matches nothing, gives "" and the sentence with 0 (ask
// regex.outcome() why).
//   extractLikeWindow(r, "ID=", ";", Text("id=a;id=B;"))
//     -> firstMatch "id=a;", count 2
//   extractLikeWindow(r, "title=#引号", "#引号", Text("title=\"x\""))  (936 marker)
//     -> firstMatch "title=\"x\""
[[nodiscard]] WindowView extractLikeWindow(RegexObject& regex, std::string_view before,
                                           std::string_view after, Text&& subject);

// The count sentence for `count`, in 936.
//   countSentence(2) == "你获取的匹配文本数量为2个。谢谢你的使用！" (as 936 bytes)
[[nodiscard]] Text countSentence(int count);

// Hands every match that `regex` kept from `subject` to `visit`, in order,
// with its text (as matchText gives it) and its 0-based byte offset in
// `subject`, the 936 text the matches were found in. The offsets come from
// one forward walk over the subject, so listing every match is linear
// overall. A match whose bytes at the walked offset do not read as its text
// (which a subject made by the conversion layer never produces) gets the
// offset that matchText reports instead.
//   subject "中ab ab", pattern "ab": visit("ab", 2), visit("ab", 5)
void forEachMatch(const RegexObject& regex, std::string_view subject,
                  const std::function<void(const Text& text, std::int64_t offset)>& visit);

// `text` (UTF-8) as the inside of a JSON string: '"', '\\' and control
// characters escaped, everything else as it is.
//   appendJsonEscaped(out, "a\"b\n") appends a\"b\n with the two escapes
void appendJsonEscaped(std::string& out, std::string_view text);

}  // namespace srcpick
