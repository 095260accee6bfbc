// Long runs in one process: many fetches against the real test servers, and
// many regex runs over a big subject. Whatever one call leaves behind (memory,
// descriptors, cookies) must not pile up.
//
// The number of rounds is SRCPICK_SOAK_ROUNDS (default 1,000, so an ordinary
// test run stays short; CI runs 10,000). Memory and descriptors are read after
// a tenth of the rounds (the warm-up: caches, the TLS library, the cookie
// store settle) and at the end; both figures are printed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "http/fetch.h"
#include "http/internal/transport_options.h"
#include "regex/regex_object.h"
#include "support/test_servers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

int rounds() {
  const char* v = std::getenv("SRCPICK_SOAK_ROUNDS");
  const int n = v ? std::atoi(v) : 0;
  return n >= 100 ? n : 1000;
}

struct Usage {
  long rssKb = 0;
  int fds = 0;
};

Usage usage() {
  Usage u;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) u.rssKb = std::atol(line.c_str() + 6);
  }
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(d)) u.fds += e->d_name[0] != '.';
    ::closedir(d);
    --u.fds;  // the one opendir holds
  }
  return u;
}

// Growth allowed between the warm-up and the end. A leak of even 100 bytes
// per round would exceed it at 10,000 rounds; under AddressSanitizer the
// figure is meaningless (its quarantine holds freed memory on purpose) and
// LeakSanitizer does the job instead.
constexpr long kRssSlackKb = 2048;

void report(const char* what, int n, const Usage& warm, const Usage& end, double seconds) {
  std::printf("[soak] %s: %d rounds in %.1f s; after %d: RSS %ld kB, %d fds; after %d: RSS %ld kB, %d fds\n",
              what, n, seconds, n / 10, warm.rssKb, warm.fds, n, end.rssKb, end.fds);
  std::fflush(stdout);
  EXPECT_EQ(end.fds, warm.fds) << "descriptors left open";
  if (!kAddressSanitizer) {
    EXPECT_LE(end.rssKb - warm.rssKb, kRssSlackKb) << "memory grows";
  }
}

std::string str(const Bytes& b) { return std::string(b.view()); }

TEST(Soak, FetchesMixed) {
  const test::TempDir dir = test::TempDir::make();
  const test::TlsFiles tls = test::TlsFiles::make(dir.path());
  ASSERT_FALSE(tls.ca.empty()) << "openssl failed";
  const auto plain = test::HttpServer::start();
  const auto https = test::HttpServer::start({.tls = &tls});
  const auto proxy = test::Tinyproxy::start();
  ASSERT_TRUE(plain && https && proxy) << "the test servers did not start";
  TransportOptions o;
  o.connectTimeoutMs = 10'000;
  o.lowSpeedTimeSeconds = 10;
  o.caFile = tls.ca.string();
  setTransportOptions(o);
  clearCookieStore();

  const int n = rounds();
  Usage warm;
  int failures = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 1; i <= n && failures < 5; ++i) {
    const std::string tag = std::to_string(i);
    std::string error;
    FetchParams p;
    p.error = &error;
    std::string expected = "r" + tag;
    std::string url;
    Text cookies("a=1; b=2"), headers, responseHeaders;
    // Ten kinds in turn; the proxy is the slowest peer (tinyproxy answers in
    // tens of milliseconds), so it has two slots of ten.
    const int kind = i % 10;
    switch (kind) {
      case 0:
      case 5:  // plain
        url = plain->url("/respond?body=r" + tag);
        break;
      case 1:  // TLS
        url = https->url("/respond?body=r" + tag);
        break;
      case 2:
      case 6:  // a chain of redirects, ending at /echo
        url = plain->url("/chain?n=2&t=" + tag);
        expected = "GET /echo";
        break;
      case 3:
      case 7:  // the caller's cookies, merged with what the response sets
        url = plain->url("/respond?h=Set-Cookie:%20c=" + tag + ";%20path=/&body=r" + tag);
        p.cookies = &cookies;
        p.headers = &headers;
        p.responseHeaders = &responseHeaders;
        break;
      case 4:  // the process-wide cookie store: one cookie, replaced each time
        url = https->url("/respond?h=Set-Cookie:%20s=" + tag + "&body=r" + tag);
        break;
      case 8:  // through the proxy
        url = plain->url("/respond?body=r" + tag);
        p.proxy = proxy->address();
        break;
      default:  // a TLS tunnel through the proxy
        url = https->url("/respond?body=r" + tag);
        p.proxy = proxy->address();
        break;
    }
    const std::string body = str(fetchPage(url, p));
    bool ok = error.empty() && body.rfind(expected, 0) == 0;
    if (kind == 3 || kind == 7) ok = ok && cookies == "c=" + tag + "; a=1; b=2";
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "round " << i << " " << url << ": error \"" << error << "\", body \""
                    << body.substr(0, 80) << "\"";
    }
    if (i == n / 10) warm = usage();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  report("fetches", n, warm, usage(), seconds);
  setTransportOptions({});
}

// A page-sized subject: ASCII markup with Chinese text, about 1 MB.
std::string bigSubject() {
  std::string s;
  s.reserve(1 << 20);
  for (int i = 0; s.size() < (1u << 20); ++i) {
    s += "<li id=" + std::to_string(i) + "; class=\"row\">\xD6\xD0\xCE\xC4 item " + std::to_string(i * 7) +
         " mail u" + std::to_string(i % 97) + "@host" + std::to_string(i % 13) + ".tld</li>\r\n";
  }
  return s;
}

TEST(Soak, RegexCreateOverOneMegabyte) {
  const std::string subject = bigSubject();
  // Patterns of every kind the extract command builds or a user may type:
  // lazy spans, groups, classes, anchors, case folding, Chinese, a rejected
  // one, one that never matches, and a runaway one that the time limit stops.
  const std::vector<std::string> patterns = {
      "id=.*?;",       "(\\w+)@(\\w+)\\.tld", "[0-9]{3,}",      "\xD6\xD0\xCE\xC4",
      "^<li.*?</li>$", "CLASS=\"(.*?)\"",     "item (\\d+)",    "a(",
      "never-there",   "(?:x|y)+z?",          "\\bu(\\d)\\d?@", "</li>\\r\\n<li id=(\\d+)",
  };
  const std::string runaway = "(\\w+\\s?)+$";
  RegexObject re;
  RegexLimits limits;
  limits.time = std::chrono::milliseconds(200);
  re.setLimits(limits);

  const int n = rounds();
  Usage warm;
  long long matches = 0;
  int failures = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 1; i <= n && failures < 5; ++i) {
    const bool rare = i % 500 == 0;
    const std::string& pattern = rare ? runaway : patterns[static_cast<std::size_t>(i) % patterns.size()];
    const bool ran = re.create(pattern, subject, i % 3 == 0, std::nullopt, i % 5 != 0);
    const bool shouldRun = pattern != "a(" && !rare;
    if (shouldRun && (!ran || re.outcome() != RegexOutcome::kDone)) {
      ++failures;
      ADD_FAILURE() << "round " << i << " pattern " << pattern << " did not run";
    }
    if (pattern == "a(" && ran) ADD_FAILURE() << "a rejected pattern ran";
    matches += re.matchCount();
    if (re.matchCount() > 0) (void)re.matchText(1);
    if (i == n / 10) warm = usage();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("[soak] regex: %lld matches in all\n", matches);
  report("regex creates", n, warm, usage(), seconds);
}

}  // namespace
}  // namespace srcpick
