// RegexObject::create with any pattern, subject and options, then every read.
// Patterns come from the user's before- and after-texts, subjects from pages,
// so both are arbitrary. Each create runs under a short time limit; a pattern
// that would run away must end as a rejected one, in time (libFuzzer's
// -timeout in regex_fuzz.options catches a create that does not). Every
// pattern the dialect translation accepts must compile in PCRE2, unless it
// strikes one of the engine's size limits: anything else is a translation
// fault, not a rejected pattern.
#include <chrono>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "regex/dialect.h"
#include "regex/regex_object.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick::fuzz {
namespace {

// Whether byte `offset` begins a character when the text is read from its start.
bool isCharacterStart(std::string_view s, int offset) {
  int i = 0;
  while (i < offset) i += static_cast<unsigned char>(s[static_cast<std::size_t>(i)]) >= 0x80 ? 2 : 1;
  return i == offset;
}

// A subject that is valid code page 936 (so that it survives UTF-16 and back).
std::string valid936(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b == 0) continue;
    if (b < 0x81 || b == 0xFF) {
      out.push_back(static_cast<char>(b));
    } else {
      const int k = i + 1 < raw.size() ? static_cast<unsigned char>(raw[++i]) % 190 : 0;
      out.push_back(static_cast<char>(b));
      out.push_back(static_cast<char>(k < 63 ? 0x40 + k : 0x80 + (k - 63)));
    }
  }
  return out;
}

void checkRejected(const RegexObject& re) {
  FUZZ_CHECK_EQ_INT(re.matchCount(), 0);
  FUZZ_CHECK(re.matchText(1).empty());
  FUZZ_CHECK_EQ_INT(re.subMatchCount(), 0);
  FUZZ_CHECK(re.replace("x").empty());
  FUZZ_CHECK(!re.matchSpan(1));
}

void checkMatches(const RegexObject& re, const Text& subject, bool validSubject, bool ignoreCase,
                  bool global) {
  const std::u16string subject16 = textToUtf16(subject);
  const int count = re.matchCount();
  FUZZ_CHECK(count >= 0);
  FUZZ_CHECK(global || count <= 1);
  FUZZ_CHECK(re.matchText(0).empty() && re.matchText(count + 1).empty());
  FUZZ_CHECK(!re.matchSpan(0) && !re.matchSpan(count + 1));
  int previousEnd = -1;
  const int shown = std::min(count, 64);
  for (int i = 1; i <= shown; ++i) {
    const std::optional<MatchSpan> span = re.matchSpan(i);
    FUZZ_CHECK(span.has_value());
    FUZZ_CHECK(span->offset >= 0 && span->length >= 0);
    FUZZ_CHECK(static_cast<std::size_t>(span->offset) + span->length <= subject16.size());
    // Matches come in order and never overlap (an empty one may sit where
    // the previous one ended only if that one was not empty).
    FUZZ_CHECK(span->offset >= previousEnd);
    previousEnd = span->offset + span->length;

    int position = INT_MIN;
    const Text text = re.matchText(i, &position);
    FUZZ_CHECK_EQ_TEXT(text.view(), utf16ToText(std::u16string_view(subject16).substr(
                                                    static_cast<std::size_t>(span->offset),
                                                    static_cast<std::size_t>(span->length)))
                                        .view());
    // The byte position: found from the match's UTF-16 offset on, or -2. An
    // empty text is found at position 1 of any range that is not empty.
    FUZZ_CHECK(position == -2 || position >= 0);
    if (text.empty()) {
      const bool rangeEmpty = std::max(span->offset - 1, 0) >= static_cast<int>(subject.size());
      FUZZ_CHECK_EQ_INT(position, rangeEmpty ? -2 : 0);
    } else if (position >= 0) {
      FUZZ_CHECK(position + 1 >= span->offset);
      FUZZ_CHECK(static_cast<std::size_t>(position) + text.size() <= subject.size());
      FUZZ_CHECK(foldedEqual(subject.view().substr(static_cast<std::size_t>(position), text.size()), text,
                             ignoreCase));
    }
    // When the search starts on a character start and the match begins on one
    // (the primitives' rule: every byte from 0x80 up leads a pair, the
    // one-byte 0x80 and 0xFF included), the search steps through whole
    // characters and so meets the match itself, if not an equal text before it.
    const std::size_t realOffset =
        validSubject
            ? utf16ToText(std::u16string_view(subject16).substr(0, static_cast<std::size_t>(span->offset)))
                  .size()
            : 0;
    if (validSubject && !text.empty() && isCharacterStart(subject, std::max(span->offset - 1, 0)) &&
        isCharacterStart(subject, static_cast<int>(realOffset))) {
      if (position < 0 || static_cast<std::size_t>(position) > realOffset) {
        std::fprintf(stderr, "match %d at unit %d (byte %zu) found at byte %d\n", i, span->offset, realOffset,
                     position);
        fail("the position search missed the match", __FILE__, __LINE__, subject, text);
      }
    }
    const int groups = re.subMatchCount();
    FUZZ_CHECK(groups >= 0);
    for (int g = 0; g <= std::min(groups, 8) + 1; ++g) {
      int p = INT_MIN;
      const Text sub = re.subMatchText(i, g, &p);
      const std::optional<MatchSpan> gs = re.matchSpan(i, g);
      if (g >= 1 && g <= groups && gs) {
        FUZZ_CHECK(static_cast<std::size_t>(gs->offset) + gs->length <= subject16.size());
        FUZZ_CHECK_EQ_TEXT(sub.view(), utf16ToText(std::u16string_view(subject16).substr(
                                                       static_cast<std::size_t>(gs->offset),
                                                       static_cast<std::size_t>(gs->length)))
                                           .view());
      } else if (g == 0 || g > groups) {
        FUZZ_CHECK(sub.empty());
      }
      FUZZ_CHECK(p == -2 || p >= 0);
    }
  }
  // Each match replaced by itself gives the subject back (through UTF-16).
  if (validSubject) FUZZ_CHECK_EQ_TEXT(re.replace("$&").view(), subject.view());
}

}  // namespace
}  // namespace srcpick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace srcpick;
  using namespace srcpick::fuzz;
  FuzzedDataProvider in(data, size);
  const Text pattern = consumeText(in, 160);
  const bool validSubject = in.ConsumeBool();
  const std::string raw = in.ConsumeRandomLengthString(2048);
  const Text subject = validSubject ? Text(valid936(raw)) : Text(raw);
  const Text replacement = consumeText(in, 32);
  auto option = [&in]() -> std::optional<bool> {
    const int v = in.ConsumeIntegralInRange<int>(0, 2);
    return v == 0 ? std::nullopt : std::optional<bool>(v == 2);
  };
  const std::optional<bool> caseSensitive = option(), multiline = option(), global = option(),
                            quoteMarker = option();

  static RegexObject re = [] {
    RegexObject r;
    RegexLimits limits;
    limits.time = std::chrono::milliseconds(150);
    limits.backtrackBytes = 16u << 20;
    limits.matchTableBytes = 32u << 20;
    r.setLimits(limits);
    return r;
  }();
  // One object for every input, as the window keeps one: each create must
  // start afresh whatever the previous one left.
  const bool ran = re.create(pattern, subject, caseSensitive, multiline, global, quoteMarker);
  FUZZ_CHECK(ran == (re.outcome() == RegexOutcome::kDone));

  // The pattern as create hands it to the translation.
  const Text written = quoteMarker.value_or(false)
                           ? replaceText(pattern, kQuoteMarker, "\"", std::nullopt, std::nullopt, true)
                           : pattern;
  const std::optional<std::u16string> translated =
      regex_internal::translatePattern(textToUtf16(written), multiline.value_or(true));
  if (translated) {
    const int error = regex_internal::engineCompileError(*translated, !caseSensitive.value_or(false),
                                                         multiline.value_or(true));
    if (error != 0 && !regex_internal::isEngineLimit(error)) {
      std::fprintf(stderr, "PCRE2 error %d for the translation of \"%s\"\n", error,
                   hex(written.view()).c_str());
      fail("the translation does not compile", __FILE__, __LINE__);
    }
    FUZZ_CHECK(error != 0 || re.outcome() != RegexOutcome::kRejected);
  } else {
    FUZZ_CHECK(re.outcome() == RegexOutcome::kRejected);
  }
  if (!ran) {
    checkRejected(re);
  } else {
    checkMatches(re, subject, validSubject, !caseSensitive.value_or(false), global.value_or(true));
    const Text replaced = re.replace(replacement.view());
    (void)replaced;
    const RegexObject twin = re.copy();
    FUZZ_CHECK_EQ_INT(twin.matchCount(), re.matchCount());
    FUZZ_CHECK_EQ_TEXT(twin.matchText(1).view(), re.matchText(1).view());
  }
  if (!quoteMarker.value_or(false)) {
    // The pattern reads back as written, through UTF-16.
    FUZZ_CHECK_EQ_TEXT(re.getPattern().view(), utf16ToText(textToUtf16(pattern)).view());
  }
  return 0;
}
