#include "text/spaces.h"

#include <string>
#include <utility>

#include "text/internal/scan.h"

namespace srcpick {

using scan::charLength;
using scan::spaceAt;

Text trimBoth(std::string_view text) {
  const std::size_t L = text.size();
  std::size_t i = 0;
  while (i < L) {
    const std::size_t w = spaceAt(text, i);
    if (w == 0) break;
    i += w;
  }
  const std::size_t begin = i;
  std::size_t end = begin;  // one past the last character that is not a space
  while (i < L) {
    if (const std::size_t w = spaceAt(text, i)) {
      i += w;
      continue;
    }
    const std::size_t step = charLength(text, i);
    if (step == 0) break;  // a lone lead byte at the end is cut off
    i += step;
    end = i;
  }
  return Text(text.substr(begin, end - begin));
}

Text removeAllSpaces(std::string_view text) {
  // Written in place into a buffer of the text's size (the result is never
  // longer), then cut to what was kept.
  std::string out(text.size(), '\0');
  std::size_t kept = 0;
  const std::size_t L = text.size();
  std::size_t i = 0;
  while (i < L) {
    if (const std::size_t w = spaceAt(text, i)) {
      i += w;
      continue;
    }
    const std::size_t step = charLength(text, i);
    if (step == 0) break;
    text.copy(out.data() + kept, step, i);
    kept += step;
    i += step;
  }
  out.resize(kept);
  return Text(std::move(out));
}

}  // namespace srcpick
