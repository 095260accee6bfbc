#include "extract/value.h"

#include <optional>
#include <string>

#include "extract/extract.h"
#include "text/ascii.h"

namespace srcpick {
namespace {

constexpr std::string_view kQuoteMarker = "#\xd2\xfd\xba\xc5";  // "#引号" in 936

bool isLead(char c) { return static_cast<unsigned char>(c) >= 0x81; }

// `text` as the literal it stands for, or nothing when it holds pattern
// syntax. A trail byte of a two-byte character is never syntax.
std::optional<Text> plainText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(kQuoteMarker)) {
      out += '"';
      i += kQuoteMarker.size();
      continue;
    }
    const char c = text[i];
    if (isLead(c) && i + 1 < text.size()) {
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) return std::nullopt;
    out += c;
    ++i;
  }
  return Text(out);
}

// Whether `text` starts with `literal`, ASCII letters of either case alike,
// character by character.
bool startsWithFolded(std::string_view text, std::string_view literal) {
  if (text.size() < literal.size()) return false;
  for (std::size_t i = 0; i < literal.size();) {
    if (isLead(literal[i]) && i + 1 < literal.size()) {
      if (text.substr(i, 2) != literal.substr(i, 2)) return false;
      i += 2;
      continue;
    }
    if (asciiLower(text[i]) != asciiLower(literal[i])) return false;
    ++i;
  }
  return true;
}

// Walks a 936 pattern text: calls `group` for each capturing '(' and `escape`
// for each backslash escape (its position and length), outside classes.
template <typename Group, typename Escape>
void walkPattern(std::string_view p, Group group, Escape escape) {
  bool inClass = false;
  for (std::size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (isLead(c) && i + 1 < p.size()) {
      i += 2;
      continue;
    }
    if (c == '\\' && i + 1 < p.size()) {
      std::size_t end = i + 1;
      if (isLead(p[end]) && end + 1 < p.size()) {
        end += 2;
      } else if (p[end] >= '1' && p[end] <= '9' && !inClass) {
        while (end < p.size() && p[end] >= '0' && p[end] <= '9' && end - i < 3) ++end;
      } else {
        ++end;
      }
      if (!inClass) escape(i, end);
      i = end;
      continue;
    }
    if (inClass) {
      if (c == ']') inClass = false;
    } else if (c == '[') {
      inClass = true;
    } else if (c == '(' && !(i + 1 < p.size() && p[i + 1] == '?')) {
      group();
    }
    ++i;
  }
}

int groupsIn(std::string_view pattern) {
  int n = 0;
  walkPattern(
      pattern, [&] { ++n; }, [](std::size_t, std::size_t) {});
  return n;
}

// `after` with its back-references to groups after the first `shiftFrom`
// moved up by one, for a pattern of `total` groups before the new one.
std::string renumbered(std::string_view after, int shiftFrom, int total) {
  std::string out;
  std::size_t copied = 0;
  walkPattern(
      after, [] {},
      [&](std::size_t at, std::size_t end) {
        if (end - at < 2 || after[at + 1] < '1' || after[at + 1] > '9') return;
        // The classic dialect reads the longest number that names a group.
        int number = 0;
        std::size_t digits = at + 1;
        for (std::size_t j = at + 1; j < end; ++j) {
          const int longer = number * 10 + (after[j] - '0');
          if (longer > total) break;
          number = longer;
          digits = j + 1;
        }
        if (number <= shiftFrom) return;
        out.append(after.substr(copied, at - copied));
        out += "\\" + std::to_string(number + 1);
        copied = digits;
      });
  out.append(after.substr(copied));
  return out;
}

}  // namespace

MatchValue::MatchValue(std::string_view before, std::string_view after) {
  const std::optional<Text> b = plainText(before);
  const std::optional<Text> a = plainText(after);
  if (b && a) {
    plain_ = true;
    plainBefore_ = *b;
    plainAfter_ = *a;
  }
  const std::string_view beforeText = before;
  const std::string_view afterText = after;
  const int beforeGroups = groupsIn(beforeText);
  group_ = beforeGroups + 1;
  pattern_ = Text(std::string(beforeText) + "(.*?)" +
                  renumbered(afterText, beforeGroups, beforeGroups + groupsIn(afterText)));
}

Text MatchValue::of(std::string_view match) {
  if (plain_) {
    const std::string_view b = plainBefore_.view();
    const std::string_view a = plainAfter_.view();
    if (match.size() >= b.size() + a.size() && startsWithFolded(match, b) &&
        startsWithFolded(match.substr(match.size() - a.size()), a)) {
      return Text(match.substr(b.size(), match.size() - b.size() - a.size()));
    }
  }
  RegexOptions options = kExtractOptions;
  options.global = false;
  if (regex_.create(pattern_.view(), match, options) && regex_.matchCount() > 0) {
    const std::optional<MatchSpan> whole = regex_.matchSpan(1);
    if (whole && whole->offset == 0) return regex_.subMatchText(1, group_);
  }
  return Text(match);
}

}  // namespace srcpick
