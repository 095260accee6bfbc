#include "http/internal/head_parser.h"

#include <cstdlib>
#include <optional>

#include "text/primitives.h"

namespace srcpick {

bool isStatusLine(std::string_view line) {
  if (!line.starts_with("HTTP/")) return false;
  const auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return false;
  const std::string_view version = line.substr(5, space - 5);
  const std::string_view code = line.substr(space + 1, 3);
  return !version.empty() && version.find_first_not_of("0123456789.") == std::string_view::npos &&
         code.find_first_not_of("0123456789") == std::string_view::npos;
}

void HeadParser::reset() {
  head_.clear();
  status_ = 0;
  headDone_ = finalHead_ = endedAfterHead_ = false;
}

bool HeadParser::take(std::string_view line) {
  if (finalHead_) return true;  // trailers are no headers, whatever they say
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (headDone_) {
    // After a 1xx answer only a real status line starts the next head.
    if (!isStatusLine(line)) return true;
    head_.clear();
    headDone_ = false;
  }
  if (head_.empty() && isStatusLine(line))
    status_ = std::atoi(std::string(line.substr(line.find(' ') + 1, 3)).c_str());
  if (line.empty()) {
    headDone_ = true;
    finalHead_ = status_ >= 200;
    if (endAfterHead_ && finalHead_) {
      endedAfterHead_ = true;
      return false;
    }
    return true;
  }
  head_.append(line);
  head_.append("\r\n");
  return true;
}

Text callerHead(std::string_view head) {
  return replaceText(head, "Set-Cookie", "Set-Cookie", std::nullopt, std::nullopt, false);
}

}  // namespace srcpick
