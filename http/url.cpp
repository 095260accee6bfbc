#include "http/url.h"

#include <algorithm>

#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

Text dropPort(Text work) {
  const int p = findText(work, ":");
  return p == -1 ? work : leftText(work, p - 1);
}

}  // namespace

Text urlHost(std::string_view url, std::optional<bool> mainDomainOnly, std::optional<bool> keepPort,
             std::optional<int> suffixDots) {
  Text work = toLowerCase(url);
  const bool mainOnly = mainDomainOnly.value_or(false);

  if (!suffixDots) {
    if (compareText(rightText(work, 1), "/") != 0) work = concatText({work, "/"});
    if (compareText(leftText(work, 8), "https://") == 0) {
      work = textBetween(work, "https://", "/");
    } else {
      if (findText(work, "http://") == -1) work = concatText({"http://", work});
      work = textBetween(work, "http://", "/");
    }
    if (mainOnly) {
      const TextArray parts = splitText(work, ".");
      if (parts.size() > 1) work = concatText({parts[parts.size() - 2], ".", parts.back()});
    }
  } else {
    const int k = std::max(*suffixDots, 0);
    work = replaceText(work, "http://", "", {}, {}, true);
    work = replaceText(work, "https://", "", {}, {}, true);
    if (const int p = findText(work, "/"); p != -1) work = leftText(work, p - 1);
    const int len = textLength(work);
    int h = len;
    // Once a search misses, h is -1 and every later search misses too.
    for (int i = 0; i < k && h != -1; ++i) h = findTextReverse(work, ".", h);
    const int l = findTextReverse(work, ".", h);
    if (mainOnly) {
      work = rightText(work, len - l);
    } else if (l != -1) {
      if (const int m = findTextReverse(work, ".", l); m != -1) work = rightText(work, len - m);
    }
  }

  return keepPort.value_or(false) ? work : dropPort(std::move(work));
}

int urlPort(std::string_view url) {
  const Text hostPort = urlHost(url, std::nullopt, true);
  if (const int a = findTextReverse(hostPort, ":"); a != -1) {
    return toInt(rightText(hostPort, textLength(hostPort) - a));
  }
  return compareText(leftText(toLowerCase(url), 5), "https") == 0 ? 443 : 80;
}

Text urlPath(std::string_view url) {
  const Text host = urlHost(url);
  const int a = findText(url, host, 1, true);
  const int b = findText(url, "/", a, true);
  if (b == -1) return Text("/");
  return rightText(url, textLength(url) - b + 1);
}

}  // namespace srcpick
