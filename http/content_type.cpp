/*
 * Scans a raw response head line by line and keeps every header whose name is Content-Type in any
 * ASCII case. It joins their trimmed values with ", " into one Text. Lines without a ':' and lines
 * with another name are skipped.
 */
#include "http/content_type.h"

#include <string>

#include "text/ascii.h"

namespace srcpick {
namespace {

bool isContentType(std::string_view name) {
  constexpr std::string_view kName = "content-type";
  if (name.size() != kName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = asciiLower(name[i]);
    if (c != kName[i]) return false;
  }
  return true;
}

// Only the edges are trimmed. Leading spaces and tabs go, and so do trailing spaces, tabs and the
// '\r' of a CRLF line end, because lines are cut at '\n' alone.
std::string_view trimmedValue(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

}  // namespace

Text contentTypeOf(std::string_view responseHeaders) {
  std::string joined;
  while (!responseHeaders.empty()) {
    const std::size_t end = responseHeaders.find('\n');
    const std::string_view line = responseHeaders.substr(0, end);
    // With no '\n' left, the rest is the last line and is consumed whole; otherwise the cut also
    // skips the '\n' itself.
    responseHeaders.remove_prefix(end == std::string_view::npos ? responseHeaders.size() : end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isContentType(line.substr(0, colon))) continue;
    if (!joined.empty()) joined += ", ";
    joined += trimmedValue(line.substr(colon + 1));
  }
  return Text(std::string_view(joined));  // a few bytes; moving them in trips a false GCC warning
}

}  // namespace srcpick
