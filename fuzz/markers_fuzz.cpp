// textBetween and headerValue over any text, markers and start position.
// They read request headers and response cookie lines, so the text is
// whatever a server sends.
#include "fuzz_util.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick::fuzz {
namespace {

// The whole value as found: the before-marker, the value and the
// after-marker stand in the text one after another, and nothing of the
// after-marker is found earlier behind the before-marker.
void checkBetween(const Text& text, const Text& before, const Text& after, std::optional<int> start,
                  bool ignoreCase) {
  const Text value = textBetween(text, before, after, start, ignoreCase);
  const Text open = replaceText(before, kQuoteMarker, "\"", {}, {}, true);
  const Text close = replaceText(after, kQuoteMarker, "\"", {}, {}, true);
  // The literal composition the contract gives.
  Text expected;
  if (int p = steppingFind(text, open, start.value_or(0), ignoreCase); p != -1) {
    p += textLength(open);
    if (const int q = steppingFind(text, close, p, ignoreCase); q != -1) expected = midText(text, p, q - p);
  }
  FUZZ_CHECK_EQ_TEXT(value.view(), expected.view());
  FUZZ_CHECK(!(close.empty() && !value.empty()));  // an empty after-marker finds nothing
  if (value.empty()) return;
  const std::string_view t = text.view();
  bool found = false;
  for (std::size_t i = 0; !found && i + open.size() + value.size() + close.size() <= t.size(); ++i) {
    found = foldedEqual(t.substr(i, open.size()), open, ignoreCase) &&
            t.substr(i + open.size(), value.size()) == value.view() &&
            foldedEqual(t.substr(i + open.size() + value.size(), close.size()), close, ignoreCase);
  }
  FUZZ_CHECK(found);
}

void checkHeaderValue(const Text& text) {
  const Text value = headerValue(text);
  const int colon = steppingFind(text, ":", std::nullopt, false);
  if (colon == -1) {
    FUZZ_CHECK(value.empty());
    return;
  }
  // What follows the first colon, trimmed: a piece of the text's tail.
  const std::string_view rest = text.view().substr(static_cast<std::size_t>(colon));
  FUZZ_CHECK(rest.find(value.view()) != std::string_view::npos);
  FUZZ_CHECK_EQ_TEXT(value.view(), trimBoth(value).view());
  FUZZ_CHECK_EQ_TEXT(value.view(), trimBoth(rest).view());
}

}  // namespace
}  // namespace srcpick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace srcpick;
  using namespace srcpick::fuzz;
  FuzzedDataProvider in(data, size);
  const Text text = consumeText(in, 1024);
  const Text before = consumeText(in, 24);
  const Text after = consumeText(in, 24);
  const std::optional<int> start = consumePosition(in, text.size());
  const bool ignoreCase = in.ConsumeBool();
  checkBetween(text, before, after, start, ignoreCase);
  checkHeaderValue(text);
  return 0;
}
