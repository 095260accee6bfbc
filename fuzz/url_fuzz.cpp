// urlHost, urlPort and urlPath over any address a user can type, with every
// combination of options.
#include "fuzz_util.h"
#include "http/url.h"
#include "text/primitives.h"

namespace srcpick::fuzz {
namespace {

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool isAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Every backslash as '/'.
std::string slashed(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// No ASCII capital stands at a character start (trail bytes are never folded).
bool lowerCase(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      i += 2;
      continue;
    }
    if (c >= 'A' && c <= 'Z') return false;
    ++i;
  }
  return true;
}

void checkUrl(const Text& url, std::optional<bool> mainOnly, std::optional<int> suffixDots) {
  const Text host = urlHost(url, mainOnly, std::nullopt, suffixDots);
  const Text hostPort = urlHost(url, mainOnly, true, suffixDots);
  // Checked on ASCII addresses: where the host is cut from a text with
  // two-byte characters, which bytes are trail bytes depends on the cut.
  FUZZ_CHECK(!isAscii(url) || lowerCase(host));
  // Dropping the port keeps what stands before the first ':'.
  FUZZ_CHECK(startsWith(hostPort, host));
  FUZZ_CHECK(host.size() <= url.size() + 1);  // the host is cut from the address (plus a '/')
  FUZZ_CHECK(host.view().starts_with('[') || findText(host, ":") == -1);  // IPv6 literals hold colons
  if (suffixDots) {
    // Suffix mode cuts labels off the front: the short form is a tail of the long one.
    const Text longForm = urlHost(url, false, true, suffixDots);
    const Text shortForm = urlHost(url, true, true, suffixDots);
    FUZZ_CHECK(endsWith(longForm, shortForm));
  }

  const Text path = urlPath(url);
  FUZZ_CHECK(startsWith(path, "/"));
  // The path is a tail of the address (a backslash in it read as '/'), or
  // "/" put before a query or fragment that follows the host at once
  // ("http://h.tld?x=1" -> "/?x=1").
  const std::string slashedUrl = slashed(url), slashedPath = slashed(path);
  const bool slashAdded = path.size() > 1 && (path.view()[1] == '?' || path.view()[1] == '#') &&
                          endsWith(url, path.view().substr(1));
  FUZZ_CHECK(path == "/" || endsWith(slashedUrl, slashedPath) || slashAdded);

  const int port = urlPort(url);
  const Text plainHostPort = urlHost(url, std::nullopt, true);
  const int colon = findTextReverse(plainHostPort, ":");
  FUZZ_CHECK(port >= -1 && port <= 65535);
  // Without a ':' after the host the scheme's default; which ':' starts the
  // port otherwise (user information, IPv6 literals) the unit tests pin down.
  if (isAscii(url) && colon == -1) FUZZ_CHECK(port == 80 || port == 443);
}

}  // namespace
}  // namespace srcpick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace srcpick;
  using namespace srcpick::fuzz;
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegralInRange<int>(0, 2);
  const std::optional<bool> mainOnly = mode == 0 ? std::nullopt : std::optional<bool>(mode == 2);
  const std::optional<int> suffixDots = in.ConsumeBool() ? consumePosition(in, 3) : std::nullopt;
  checkUrl(consumeText(in, 2048), mainOnly, suffixDots);
  return 0;
}
