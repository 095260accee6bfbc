// The pure steps of a request: what goes on the wire from an address and a
// header block a user typed, and the cookies read out of a response head a
// server sent. Whatever comes in, no CR, LF or NUL may reach a request line
// or a header line, and cookie collection must stay the line-by-line reading
// of the head.
#include <string>

#include "fuzz_util.h"
#include "http/internal/request_parts.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick::fuzz {
namespace {

bool fitsOneLine(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void checkTarget(const Text& path) {
  const std::string target = requestTarget(path);
  for (unsigned char c : target) FUZZ_CHECK(c > 0x20 && c < 0x7F);
  FUZZ_CHECK(target.find('#') == std::string::npos);
  FUZZ_CHECK_EQ_TEXT(requestTarget(target), target);  // nothing is encoded twice
}

void checkHeaders(const Text& headers, const Text& url, const Text& cookies) {
  const HeaderBlock h = completeHeaders(headers, url, cookies);
  FUZZ_CHECK(h.block.view().substr(0, headers.size()) == headers.view());  // the caller's lines first
  FUZZ_CHECK(!h.wireLines.empty() && h.wireLines.back() == "Expect:");
  for (const std::string& line : h.wireLines) {
    if (!fitsOneLine(line)) fail("a header line that does not fit one line", __FILE__, __LINE__, line);
    // "Name: value", or "Name;" (libcurl's form of an empty header).
    const auto colon = line.find(':');
    const bool named = colon != std::string::npos ? colon > 0 : line.size() > 1 && line.back() == ';';
    if (!named) fail("a header line without a name", __FILE__, __LINE__, line);
  }
  if (findText(h.block, "Accept:") == -1) fail("no Accept line", __FILE__, __LINE__, h.block, headers);
  FUZZ_CHECK(cookies.empty() || h.block.view().find("Cookie: " + cookies.str()) != std::string_view::npos);
  FUZZ_CHECK(fitsOneLine(oneLine(userAgentFor(headers))));
}

// The head read line by line, as the contract spells it out.
Text literalCollect(const Text& head) {
  Text out;
  for (const std::string_view line : headerLines(head)) {
    if (findText(line, "Set-Cookie") == -1) continue;
    const Text value =
        findText(line, ";") != -1
            ? trimValue(textBetween(line, "Set-Cookie:", ";"))
            : trimValue(replaceText(line, "Set-Cookie:", "", std::nullopt, std::nullopt, false));
    out = concatText({out, value, "; "});
  }
  return leftText(out, textLength(out) - 2);
}

void checkCollect(const Text& head) {
  const Text cookies = collectCookies(head);
  FUZZ_CHECK_EQ_TEXT(cookies.view(), literalCollect(head).view());
  if (findText(head, "Set-Cookie") == -1) FUZZ_CHECK(cookies.empty());
}

void checkProxy(const Text& proxy) {
  const ProxyChoice p = parseProxies(proxy);
  if (proxy.empty()) FUZZ_CHECK(p.http.empty() && p.https.empty() && p.error.empty());  // direct
  if (!p.error.empty()) FUZZ_CHECK(p.http.empty() && p.https.empty());                  // never fails open
  for (const std::string& one : {p.http, p.https}) {
    FUZZ_CHECK(one.find_first_of(" ;\t") == std::string::npos);  // one entry of the list
  }
}

}  // namespace
}  // namespace srcpick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace srcpick;
  using namespace srcpick::fuzz;
  FuzzedDataProvider in(data, size);
  const Text a = consumeText(in, 512), b = consumeText(in, 128), c = consumeText(in, 128);
  checkTarget(a);
  checkHeaders(a, b, c);
  checkCollect(a);
  checkProxy(b);
  FUZZ_CHECK(!isHostName(c) || (!c.empty() && c.view().find_first_of(" ?#@/\r\n") == std::string_view::npos &&
                                (c.view().front() == '[' || c.view().find(':') == std::string_view::npos)));
  return 0;
}
