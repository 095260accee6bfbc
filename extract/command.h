// The extract command on one regex object: its pattern BEFORE.*?AFTER, the
// options it runs with, what the two result boxes show, and every match with
// its byte offset in the 936 text. The pieces every way of running the
// command shares (run.h is the one entry point front ends call).
//
//   RegexObject r;
//   extractInto(r, "ID=", ";", Text("id=a;id=B;"))  -> firstMatch "id=a;", count 2
//   forEachMatch(r, r.subjectText(), visit)         -> ("id=a;", 0), ("id=B;", 5)
//
// Edge cases: a rejected pattern, like one that matches nothing, shows "" and
// the sentence with 0; the texts are pattern language (nothing is escaped),
// with "#引号" standing for '"'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "regex/regex_object.h"
#include "text/text.h"

namespace srcpick {

// What the result boxes show after the extract command (936 texts).
struct ExtractResult {
  Text firstMatch;     // the whole first match, "" when none
  int count = 0;       // the number in the sentence
  Text countSentence;  // "你获取的匹配文本数量为" + count + "个。谢谢你的使用！"
};

// How the command runs its pattern: case ignored, multi-line, every match,
// "#引号" standing for '"'.
inline constexpr RegexOptions kExtractOptions{
    .caseSensitive = false, .multiline = true, .global = true, .replaceQuoteMarker = true};

// The command's pattern: the user's texts around ".*?". Nothing in them is
// escaped: they are pattern language.
//   extractPattern("id=", ";") == "id=.*?;";  extractPattern("", "") == ".*?"
[[nodiscard]] Text extractPattern(std::string_view before, std::string_view after);

// The count sentence for `count`, in 936.
//   countSentence(2) == "你获取的匹配文本数量为2个。谢谢你的使用！" (as 936 bytes)
[[nodiscard]] Text countSentence(int count);

// Runs the extract command on `regex`: create(extractPattern(before, after),
// subject, kExtractOptions), then the first match and the count. `regex` keeps
// every match for reading afterwards, or with `keepEveryMatch` false only the
// first (matchCount still counts all). A rejected pattern, like one that
// matches nothing, gives "" and the sentence with 0 (ask regex.outcome() why).
// A line-local pattern (isLineLocal) is scanned as grep scans: a line without
// the after-text (else the before-text) is passed over in one look.
//   extractInto(r, "ID=", ";", Text("id=a;id=B;")) -> firstMatch "id=a;", count 2
//   extractInto(r, "title=#引号", "#引号", Text("title=\"x\""))  (936 marker)
//     -> firstMatch "title=\"x\""
[[nodiscard]] ExtractResult extractInto(RegexObject& regex, std::string_view before, std::string_view after,
                                        Text&& subject, bool keepEveryMatch = true);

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

// Bytes taken by the 936 character at `p` of `text`, as the conversion to
// UTF-16 reads it (one UTF-16 unit each): 2 for a lead byte with a byte after
// it, else 1.
//   codePageCharacterWidth("\xD6\xD0a", 0) == 2;  codePageCharacterWidth("\xD6", 0) == 1
[[nodiscard]] inline std::size_t codePageCharacterWidth(std::string_view text, std::size_t p) {
  return isCodePageLead(static_cast<unsigned char>(text[p])) && p + 1 < text.size() ? 2 : 1;
}

}  // namespace srcpick
