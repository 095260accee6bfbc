/*
 * Runs the window's extract command over a 936 subject, builds its count sentence, gives each kept
 * match a byte offset, and escapes text for JSON. extractLikeWindow leaves every match in the
 * RegexObject, and forEachMatch later reads them back through matchCount, matchText and matchSpan.
 */
#include "cli/extraction.h"

#include <cstdio>

#include "text/codepage.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

const Text& sentenceStart() {
  // Converted to 936 once, on first use, and kept; the two halves frame the number in
  // countSentence.
  static const Text text = utf8ToGbk("你获取的匹配文本数量为");
  return text;
}

const Text& sentenceEnd() {
  static const Text text = utf8ToGbk("个。谢谢你的使用！");
  return text;
}

// Bytes taken by the 936 character at `p`: 0x81..0xFE lead a two-byte
// character; every other byte (ASCII, 0x80 the euro sign, 0xFF) stands alone.
std::size_t characterWidth(std::string_view text, std::size_t p) {
  const auto b = static_cast<unsigned char>(text[p]);
  // A lead byte in the last position counts as 1, so the walk never steps past the end.
  return b >= 0x81 && b <= 0xFE && p + 1 < text.size() ? 2 : 1;
}

}  // namespace

Text countSentence(int count) { return concatText({sentenceStart(), intToText(count), sentenceEnd()}); }

WindowView extractLikeWindow(RegexObject& regex, std::string_view before, std::string_view after,
                             Text&& subject) {
  const Text pattern = concatText({before, ".*?", after});
  regex.createTaking(pattern, std::move(subject), false, true, true, true);
  WindowView view;
  view.firstMatch = regex.matchText(1);
  view.count = regex.matchCount();
  view.countSentence = countSentence(view.count);
  return view;
}

void forEachMatch(const RegexObject& regex, std::string_view subject,
                  const std::function<void(const Text& text, std::int64_t offset)>& visit) {
  const int count = regex.matchCount();
  std::size_t byte = 0;
  // Each 936 character is taken as one UTF-16 unit. For "中ab ab", a match at unit 1 walks one
  // two-byte step to byte 2, and one at unit 4 goes on to byte 5.
  std::int64_t unit = 0;  // the UTF-16 unit that starts at `byte`
  for (int i = 1; i <= count; ++i) {
    const Text text = regex.matchText(i);
    const std::optional<MatchSpan> span = regex.matchSpan(i);
    // Matches come in subject order and do not overlap, so the walk only
    // ever moves forward.
    while (span && unit < span->offset && byte < subject.size()) {
      byte += characterWidth(subject, byte);
      ++unit;
    }
    // The walked offset is used only when the bytes there equal the match text. Otherwise byte and
    // unit stay as they are, and the next match walks on from them.
    if (span && unit == span->offset && subject.substr(byte, text.size()) == text.view()) {
      visit(text, static_cast<std::int64_t>(byte));
    } else {
      int position = -2;
      (void)regex.matchText(i, &position);
      visit(text, position);
    }
  }
}

void appendJsonEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
}

}  // namespace srcpick
