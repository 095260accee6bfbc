// RegexObject::replace: the subject with every kept match replaced, the
// replacement's $-references expanded by our own code (not pcre2_substitute,
// whose syntax differs).
#include <algorithm>
#include <cstddef>
#include <string>

#include "regex/regex_object.h"
#include "regex/state.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

constexpr std::size_t kMaxReplaceUnits = std::size_t{1} << 28;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Walks `replacement` for one match, handing each piece to `emit`: literal
// runs of the replacement, and views into the subject for $&, $`, $' and
// groups. `span(g)` gives group g of the match (0: the whole match).
template <class Span, class Emit>
void expand(std::u16string_view replacement, std::u16string_view subject, int groups, Span&& span,
            Emit&& emit) {
  const MatchSpan whole = *span(0);
  const auto units = [&](MatchSpan s) {
    return subject.substr(static_cast<std::size_t>(s.offset), static_cast<std::size_t>(s.length));
  };
  std::size_t literal = 0;  // start of the pending literal run
  for (std::size_t i = 0; i + 1 < replacement.size(); ++i) {
    if (replacement[i] != u'$') continue;
    const char16_t c = replacement[i + 1];
    std::size_t used = 0;  // units after the '$' that form the reference
    if (c == u'$') {
      emit(replacement.substr(literal, i + 1 - literal));  // up to and with one '$'
      used = 1;
    } else if (c == u'&' || c == u'`' || c == u'\'') {
      emit(replacement.substr(literal, i - literal));
      if (c == u'&') emit(units(whole));
      if (c == u'`') emit(subject.substr(0, static_cast<std::size_t>(whole.offset)));
      if (c == u'\'') emit(subject.substr(static_cast<std::size_t>(whole.offset + whole.length)));
      used = 1;
    } else if (isDigit(c)) {
      const int one = c - u'0';
      const bool two = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
      const int both = two ? one * 10 + (replacement[i + 2] - u'0') : 0;
      if (two && both >= 1 && both <= groups) {
        used = 2;
      } else if (one >= 1 && one <= groups) {
        used = 1;
      }
      if (used != 0) {
        emit(replacement.substr(literal, i - literal));
        if (auto g = span(used == 2 ? both : one)) emit(units(*g));  // unset group: ""
      }
    }
    if (used != 0) {
      i += used;
      literal = i + 1;
    }
  }
  emit(replacement.substr(literal));
}

}  // namespace

Text RegexObject::replace(std::optional<std::string_view> replacement) const {
  if (!state_ || !state_->ran) return {};
  const State& st = *state_;
  const std::u16string with = textToUtf16(replacement.value_or(std::string_view()));
  const auto expandMatch = [&](int m, auto&& emit) {
    expand(
        with, st.subject16, st.groups, [&](int g) { return st.span(m, g); }, emit);
  };
  // Measure first: "$`" and "$'" repeat the subject once per match, and a
  // result that large is refused rather than built.
  const std::size_t cap = std::max(kMaxReplaceUnits, st.subject16.size());
  std::size_t total = st.subject16.size();
  for (int m = 1; m <= st.kept && total <= cap; ++m) {
    total -= static_cast<std::size_t>(st.span(m, 0)->length);
    expandMatch(m, [&](std::u16string_view piece) { total += piece.size(); });
  }
  if (total > cap) return {};
  std::u16string out;
  out.reserve(total);
  std::size_t done = 0;
  for (int m = 1; m <= st.kept; ++m) {
    const MatchSpan s = *st.span(m, 0);
    out.append(st.subject16.substr(done, static_cast<std::size_t>(s.offset) - done));
    expandMatch(m, [&](std::u16string_view piece) { out.append(piece); });
    done = static_cast<std::size_t>(s.offset + s.length);
  }
  out.append(st.subject16.substr(done));
  return utf16ToText(out);
}

}  // namespace srcpick
