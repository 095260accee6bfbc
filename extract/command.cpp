#include "extract/command.h"

#include <optional>
#include <utility>

#include "extract/plan.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

// The sentence around the count, as the window has always worded it.
const Text& sentenceStart() {
  static const Text text = utf8ToGbk("你获取的匹配文本数量为");
  return text;
}

const Text& sentenceEnd() {
  static const Text text = utf8ToGbk("个。谢谢你的使用！");
  return text;
}

}  // namespace

Text extractPattern(std::string_view before, std::string_view after) {
  return concatText({before, ".*?", after});
}

Text countSentence(int count) { return concatText({sentenceStart(), intToText(count), sentenceEnd()}); }

ExtractResult extractInto(RegexObject& regex, std::string_view before, std::string_view after, Text&& subject,
                          bool keepEveryMatch) {
  RegexScanOptions scan;
  scan.firstMatchOnly = !keepEveryMatch;
  if (isLineLocal(before, after)) {
    // Plain text matches only as itself, and nothing of it spans a line.
    scan.withinLines = true;
    scan.required = replaceQuoteMarker(after.empty() ? before : after).view();
  }
  regex.setScanOptions(scan);
  // The result of create is not needed: a rejected pattern leaves no match.
  (void)regex.createTaking(extractPattern(before, after), std::move(subject), kExtractOptions);
  regex.setScanOptions({});
  ExtractResult result;
  result.firstMatch = regex.matchText(1);
  result.count = regex.matchCount();
  result.countSentence = countSentence(result.count);
  return result;
}

void forEachMatch(const RegexObject& regex, std::string_view subject,
                  const std::function<void(const Text& text, std::int64_t offset)>& visit) {
  const int count = regex.matchCount();
  std::size_t byte = 0;
  std::int64_t unit = 0;  // the UTF-16 unit that starts at `byte`
  for (int i = 1; i <= count; ++i) {
    const Text text = regex.matchText(i);
    const std::optional<MatchSpan> span = regex.matchSpan(i);
    if (!span) break;  // only the first match was kept
    // Matches come in subject order and do not overlap, so the walk only
    // ever moves forward.
    while (span && unit < span->offset && byte < subject.size()) {
      byte += codePageCharacterWidth(subject, byte);
      ++unit;
    }
    if (span && unit == span->offset && subject.substr(byte, text.size()) == text.view()) {
      visit(text, static_cast<std::int64_t>(byte));
    } else {
      int position = -2;
      (void)regex.matchText(i, &position);
      visit(text, position);
    }
  }
}

}  // namespace srcpick
