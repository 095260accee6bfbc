// Reading a raw HTTP request as the test server recorded it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace srcpick::test {

struct WireRequest {
  std::string requestLine;
  std::vector<std::string> headers;  // in order, without their CR LF
  std::string body;
};

// Splits `raw` at its first empty line; the head on CR LF.
inline WireRequest parseWire(std::string_view raw) {
  WireRequest out;
  const auto end = raw.find("\r\n\r\n");
  const std::string_view head = raw.substr(0, end);
  if (end != std::string_view::npos) out.body = std::string(raw.substr(end + 4));
  std::size_t at = 0;
  bool first = true;
  while (at <= head.size()) {
    auto next = head.find("\r\n", at);
    if (next == std::string_view::npos) next = head.size();
    std::string line(head.substr(at, next - at));
    if (first) {
      out.requestLine = std::move(line);
      first = false;
    } else {
      out.headers.push_back(std::move(line));
    }
    at = next + 2;
  }
  return out;
}

// Every byte but letters and digits as %XX, for query values of the server.
inline std::string pct(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : raw) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

inline std::string str(const Bytes& b) { return std::string(b.view()); }

// `pattern` with every "{x}" replaced by `value`.
inline std::string fill(std::string_view pattern, std::string_view x, std::string_view value) {
  std::string out(pattern);
  const std::string key = "{" + std::string(x) + "}";
  for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size())) {
    out.replace(at, key.size(), value);
  }
  return out;
}

}  // namespace srcpick::test
