#include "http/internal/request_parts.h"

#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

bool isAsciiAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One caller line in the form CURLOPT_HTTPHEADER takes; "" when it is no header.
std::string wireLine(std::string_view line) {
  std::string out = oneLine(line);
  const auto colon = out.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  // libcurl reads "Name:" with nothing after it as "do not send Name" and
  // "Name;" as an empty header.
  if (out.find_first_not_of(" \t", colon + 1) == std::string::npos) return out.substr(0, colon) + ";";
  return out;
}

}  // namespace

std::string requestTarget(std::string_view path) {
  if (const auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
  std::string kept;
  kept.reserve(path.size());
  bool ascii = true;
  for (const char c : path) {
    if (c == '\r' || c == '\n') continue;
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    kept += c;
  }
  if (!ascii) kept = textToUtf8(kept);

  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(kept.size() + kept.size() / 2);
  for (const char ch : kept) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool isHostName(std::string_view host) {
  if (host.empty()) return false;
  for (const char ch : host) {
    const auto c = static_cast<unsigned char>(ch);
    if (!isAsciiAlnum(c) && c != '-' && c != '.' && c != '_' && c < 0x80) return false;
  }
  return true;
}

Text userAgentFor(std::string_view headers) {
  if (findText(headers, "User-Agent:", std::nullopt, true) == -1) return Text(kDefaultUserAgent);
  Text agent = trimBoth(textBetween(headers, "User-Agent:", "\r\n"));
  if (agent.empty()) agent = headerValue(headers);
  return agent;
}

std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

HeaderBlock completeHeaders(std::string_view headers, std::string_view url, std::string_view cookies) {
  HeaderBlock result;
  for (const Text& line : splitText(headers, "\r\n")) {
    if (std::string wire = wireLine(line); !wire.empty()) result.wireLines.push_back(std::move(wire));
  }

  std::string block(headers);
  auto add = [&](std::string line) {
    if (!block.empty()) block += "\r\n";
    block += line;
    result.wireLines.push_back(oneLine(line));
  };
  if (block.empty() || findText(block, "Accept:") == -1) add("Accept: */*");
  if (findText(block, "Referer:") == -1) add("Referer: " + std::string(url));
  if (findText(block, "Accept-Language:") == -1) add("Accept-Language: zh-cn");
  if (findText(block, "Content-Type:") == -1) add("Content-Type: application/x-www-form-urlencoded");
  if (!cookies.empty()) add("Cookie: " + std::string(cookies));
  result.wireLines.emplace_back("Expect:");
  result.block = Text(std::move(block));
  return result;
}

Text collectCookies(std::string_view responseHeaders) {
  std::string out;
  for (const Text& line : splitText(responseHeaders, "\r\n")) {
    if (findText(line, "Set-Cookie") == -1) continue;
    const Text value =
        findText(line, ";") != -1
            ? trimBoth(textBetween(line, "Set-Cookie:", ";"))
            : trimBoth(replaceText(line, "Set-Cookie:", "", std::nullopt, std::nullopt, false));
    out += value.view();
    out += "; ";
  }
  return leftText(out, textLength(out) - 2);
}

std::string proxyFor(std::string_view proxy, bool secure) {
  if (proxy.empty()) return {};
  const std::string list = secure ? std::string(proxy) : "http=" + std::string(proxy);
  const std::string_view scheme = secure ? "https" : "http";
  std::string_view rest = list;
  while (!rest.empty()) {
    const auto end = rest.find_first_of(" ;");
    std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.empty()) continue;
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos) {
      if (entry.substr(0, eq) != scheme) continue;
      entry = entry.substr(eq + 1);
      // "http=https=b:2" (the list for "https=b:2") names no usable proxy
      if (entry.empty() || entry.find('=') != std::string_view::npos) continue;
    }
    if (entry.find("://") != std::string_view::npos) return std::string(entry);
    return "http://" + std::string(entry);
  }
  return {};
}

}  // namespace srcpick
