#include "http/internal/request_parts.h"

#include <algorithm>
#include <iterator>

#include "http/fetch_params.h"
#include "http/internal/address.h"
#include "text/ascii.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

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

  std::string out;
  out.reserve(kept.size() + kept.size() / 2);
  for (const char ch : kept) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kUpperHexDigits[c >> 4];
      out += kUpperHexDigits[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

bool isHostName(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 4 || host.back() != ']') return false;
    const std::string_view literal = host.substr(1, host.size() - 2);
    return literal.find(':') != std::string_view::npos &&
           literal.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
  }
  for (const char ch : host) {
    const auto c = static_cast<unsigned char>(ch);
    if (!isAsciiAlnum(c) && c != '-' && c != '.' && c != '_' && c < 0x80) return false;
  }
  return true;
}

std::string refererFor(std::string_view url) {
  const AddressParts parts = splitAddress(url);
  std::string typed;
  if (parts.schemeSize > 0) {
    // The scheme's name as typed, then "//" however the slashes were typed.
    typed.append(url.substr(0, url.find(':')));
    typed.append("://");
  }
  // The host as it goes on the wire (the typed one when it is refused: no
  // request is then made), never the user information.
  const AsciiHost host = addressHost(parts);
  typed.append(host.error.empty() ? std::string_view(host.host) : parts.host);
  if (parts.hasPort) typed.append(":").append(parts.port);
  typed.append(withSlashes(parts.rest));
  const std::string_view kept = std::string_view(typed).substr(0, typed.find('#'));
  std::string out;
  for (const char ch : kept) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n') continue;
    if (c < 0x20 || c == 0x7F) {
      out += '%';
      out += kUpperHexDigits[c >> 4];
      out += kUpperHexDigits[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::vector<std::string_view> headerLines(std::string_view block) {
  std::vector<std::string_view> lines;
  if (block.empty()) return lines;
  for (std::size_t at = 0;;) {
    const auto end = block.find("\r\n", at);
    if (end == std::string_view::npos) {
      // A CR LF at the very end adds no line, as splitText has it.
      if (at < block.size()) lines.push_back(block.substr(at));
      return lines;
    }
    lines.push_back(block.substr(at, end - at));
    at = end + 2;
  }
}

Text trimValue(std::string_view value) {
  Text trimmed = trimBoth(value);
  if (!value.empty() && static_cast<unsigned char>(value.back()) >= 0x80 &&
      value.ends_with(trimmed.str() + value.back())) {
    trimmed = concatText({trimmed, value.substr(value.size() - 1)});
  }
  return trimmed;
}

Text userAgentFor(std::string_view headers) {
  if (findText(headers, "User-Agent:", std::nullopt, true) == -1) return Text(kDefaultUserAgent);
  // textBetween with the end marker found byte-wise: a value may end in a
  // byte of 0x80 or more, which a step by characters would pair with the CR.
  Text agent;
  if (const int name = findText(headers, "User-Agent:"); name != -1) {
    const std::string_view after = headers.substr(static_cast<std::size_t>(name - 1) + 11);
    if (const auto end = after.find("\r\n"); end != std::string_view::npos)
      agent = trimValue(after.substr(0, end));
  }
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

HeaderBlock completeHeaders(std::string_view headers, std::string_view referer, std::string_view cookies) {
  HeaderBlock result;
  for (const std::string_view line : headerLines(headers)) {
    if (std::string wire = wireLine(line); !wire.empty()) result.wireLines.push_back(std::move(wire));
  }

  std::string block(headers);
  auto add = [&](std::string line) {
    if (!block.empty()) block += "\r\n";
    block += line;
    result.wireLines.push_back(oneLine(line));
  };
  if (block.empty() || findText(block, "Accept:") == -1) add("Accept: */*");
  if (findText(block, "Referer:") == -1) add("Referer: " + std::string(referer));
  if (findText(block, "Accept-Language:") == -1) add("Accept-Language: zh-cn");
  if (findText(block, "Content-Type:") == -1) add("Content-Type: application/x-www-form-urlencoded");
  if (!cookies.empty()) {
    result.cookieLine = static_cast<int>(result.wireLines.size());
    add("Cookie: " + std::string(cookies));
  }
  result.wireLines.emplace_back("Expect:");
  result.block = Text(std::move(block));
  return result;
}

Text collectCookies(std::string_view responseHeaders) {
  std::string out;
  for (const std::string_view line : headerLines(responseHeaders)) {
    if (findText(line, "Set-Cookie") == -1) continue;
    const Text value =
        findText(line, ";") != -1
            ? trimValue(textBetween(line, "Set-Cookie:", ";"))
            : trimValue(replaceText(line, "Set-Cookie:", "", std::nullopt, std::nullopt, false));
    out += value.view();
    out += "; ";
  }
  return leftText(out, textLength(out) - 2);
}

namespace {

// "host:port" with a host a connection can be made to and a port of 1 to
// 65535 in digits.
bool isHostAndPort(std::string_view entry) {
  const auto colon = entry.rfind(':');
  if (colon == std::string_view::npos) return false;
  const int port = portNumber(entry.substr(colon + 1));
  return port > 0 && isHostName(entry.substr(0, colon));
}

// libcurl's form of one entry, or "" when it is not understood.
std::string proxyAddress(std::string_view entry) {
  static constexpr std::string_view kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  std::string_view scheme = "http";
  if (const auto sep = entry.find("://"); sep != std::string_view::npos) {
    scheme = entry.substr(0, sep);
    entry = entry.substr(sep + 3);
    if (std::find(std::begin(kSchemes), std::end(kSchemes), scheme) == std::end(kSchemes)) return {};
    if (entry.ends_with('/')) entry.remove_suffix(1);
  }
  if (!isHostAndPort(entry)) return {};
  return std::string(scheme) + "://" + std::string(entry);
}

}  // namespace

ProxyChoice parseProxies(std::string_view proxy) {
  ProxyChoice choice;
  std::string plain, forHttp, forHttps;
  std::string_view rest = proxy;
  while (!rest.empty()) {
    const auto end = rest.find_first_of(" \t;");
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (entry.empty()) continue;
    std::string_view target = entry;
    std::string* slot = &plain;
    const auto eq = entry.find('=');
    if (eq != std::string_view::npos) {
      const Text scheme = toLowerCase(entry.substr(0, eq));
      target = entry.substr(eq + 1);
      if (scheme == "ftp") continue;  // never used here
      slot = scheme == "http" ? &forHttp : scheme == "https" ? &forHttps : nullptr;
    }
    const std::string address = slot ? proxyAddress(target) : std::string();
    if (address.empty()) {
      choice.error = "proxy entry '" + std::string(entry) + "' is not host:port";
      return choice;
    }
    if (slot->empty()) *slot = address;
  }
  choice.http = forHttp.empty() ? plain : forHttp;
  choice.https = forHttps.empty() ? plain : forHttps;
  return choice;
}

// Declared with fetchPage; here, so that a caller that checks a proxy text
// links no part of the transfer (nor libcurl).
std::string proxyError(std::string_view proxy) { return parseProxies(proxy).error; }

}  // namespace srcpick
