/*
 * Follows the head of one HTTP response as its lines arrive, and reads a finished head.
 * HeadParser::take gets each header line in order: 1xx heads are replaced by the next status line,
 * and once a final head (status 200 or more) has ended, every later line is ignored until reset.
 * decodedBody tells whether the head names a coding that comes back decoded, and callerHead
 * respells Set-Cookie for the caller.
 */
#include "http/internal/head_parser.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "http/internal/request_parts.h"
#include "text/ascii.h"
#include "text/primitives.h"

namespace srcpick {

// Needs "HTTP/", a version of digits and dots, a space and three digits: "HTTP/1.1 200 OK" and
// "HTTP/2 404" pass, "HTTP/ 200" does not; the size test makes the three-character substr safe.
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

// False only when endAfterHead_ is set and the final head has just ended, which tells the caller
// to stop the transfer there.
bool HeadParser::take(std::string_view line) {
  if (finalHead_) return true;  // trailers are no headers, whatever they say
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (headDone_) {
    // After a 1xx answer only a real status line starts the next head.
    if (!isStatusLine(line)) return true;
    head_.clear();
    headDone_ = false;
  }
  // The status comes only from the first line of a head, so "HTTP/1.1 100 Continue" gives 100.
  if (head_.empty() && isStatusLine(line))
    status_ = std::atoi(std::string(line.substr(line.find(' ') + 1, 3)).c_str());
  if (line.empty()) {
    headDone_ = true;
    // A 1xx head leaves finalHead_ false, so after "100 Continue" the following "200 OK" head
    // replaces it.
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

namespace {

std::string_view trimmedSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace

// Both header names match in any case, and each comma-separated coding is tested:
// "Transfer-Encoding: gzip, chunked" gives true, "chunked" alone false.
bool decodedBody(std::string_view head) {
  static constexpr std::string_view kCodings[] = {"gzip", "x-gzip", "deflate", "br", "zstd"};
  for (const std::string_view line : headerLines(head)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trimmedSpaces(line.substr(0, colon));
    if (!sameNoCase(name, "Content-Encoding") && !sameNoCase(name, "Transfer-Encoding")) continue;
    for (std::string_view rest = line.substr(colon + 1); !rest.empty();) {
      const auto comma = rest.find(',');
      const std::string_view coding = trimmedSpaces(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      for (const std::string_view known : kCodings) {
        if (sameNoCase(coding, known)) return true;
      }
    }
  }
  return false;
}

Text callerHead(std::string_view head) {
  // Every case variant of "Set-Cookie" comes out spelled exactly so, as responseHeaders promises:
  // "set-cookie: a=1" becomes "Set-Cookie: a=1".
  return replaceText(head, "Set-Cookie", "Set-Cookie", std::nullopt, std::nullopt, false);
}

}  // namespace srcpick
