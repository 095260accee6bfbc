// fetchPage against a server that answers with arbitrary bytes.
//
// A loopback server thread in this process hands the fuzz input back as the
// raw response to a real fetchPage (libcurl underneath): status lines,
// header blocks, 1xx interludes, Set-Cookie lines, chunked bodies, garbage.
// Checked: nothing crashes or leaks; the raw head is CR LF lines with
// "Set-Cookie" spelled so; the cookies are those of the head, merged as the
// merge rules say; the body is no larger than what was sent; and the request
// that reached the server (address path, header block and cookies fuzzed
// too) is well-formed lines with no stray CR, LF or NUL.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz_util.h"
#include "http/cookies.h"
#include "http/fetch.h"
#include "http/internal/request_parts.h"
#include "http/internal/transport_options.h"
#include "text/primitives.h"

namespace srcpick::fuzz {
namespace {

class RawServer {
 public:
  RawServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0) {
      std::perror("loopback server");
      std::abort();
    }
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    std::thread([this] { serve(); }).detach();  // lives as long as the process
  }

  int port() const { return port_; }

  // The next connections get `response`; returns what the last one sent.
  void answerWith(std::string response) {
    std::lock_guard lock(m_);
    response_ = std::move(response);
    request_.clear();
  }
  std::string lastRequest() {
    std::lock_guard lock(m_);
    return request_;
  }

 private:
  void serve() {
    for (;;) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      timeval tv{2, 0};
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < (1 << 20)) {
        const ssize_t k = ::recv(c, buf, sizeof buf, 0);
        if (k <= 0) break;
        request.append(buf, static_cast<std::size_t>(k));
      }
      std::string response;
      {
        std::lock_guard lock(m_);
        request_ = request;
        response = response_;
      }
      for (std::size_t sent = 0; sent < response.size();) {
        const ssize_t k = ::send(c, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (k <= 0) break;
        sent += static_cast<std::size_t>(k);
      }
      ::shutdown(c, SHUT_WR);
      while (::recv(c, buf, sizeof buf, 0) > 0) {
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex m_;
  std::string response_, request_;
};

RawServer& server() {
  static RawServer* s = [] {
    TransportOptions o;
    o.connectTimeoutMs = 2000;
    o.lowSpeedTimeSeconds = 2;
    setTransportOptions(o);
    return new RawServer;
  }();
  return *s;
}

void checkRequest(const std::string& request, int method) {
  if (request.empty()) return;  // libcurl gave up before sending (a bad path is refused early)
  const auto end = request.find("\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos);
  const std::string_view head(request.data(), end);
  std::size_t lineNo = 0;
  for (std::size_t at = 0; at <= head.size(); ++lineNo) {
    const auto next = std::min(head.find("\r\n", at), head.size());
    const std::string_view line = head.substr(at, next - at);
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
      fail("stray CR, LF or NUL in a request line", __FILE__, __LINE__, line, "");
    }
    if (lineNo == 0) {
      const std::string_view verb = method == 2 ? "HEAD " : "GET ";
      FUZZ_CHECK(line.substr(0, verb.size()) == verb);
      FUZZ_CHECK(line.size() > verb.size() + 9 && line.substr(line.size() - 9) == " HTTP/1.1");
      for (unsigned char c : line.substr(verb.size(), line.size() - verb.size() - 9)) {
        FUZZ_CHECK(c > 0x20 && c < 0x7F);
      }
    } else {
      FUZZ_CHECK(line.find(':') != std::string_view::npos && line.find(':') > 0);
    }
    at = next + 2;
  }
}

void checkHead(const Text& head, bool complete) {
  if (head.empty()) return;
  // A failed transfer may leave a head cut short.
  FUZZ_CHECK(!complete || rightText(head, 2) == "\r\n");
  // Every variant of Set-Cookie that the reading of the head can meet is
  // spelled exactly so.
  for (int at = findText(head, "set-cookie", 1, true); at != -1;
       at = findText(head, "set-cookie", at + 1, true)) {
    FUZZ_CHECK(head.view().substr(static_cast<std::size_t>(at - 1), 10) == "Set-Cookie");
  }
}

}  // namespace
}  // namespace srcpick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace srcpick;
  using namespace srcpick::fuzz;
  RawServer& srv = server();
  FuzzedDataProvider in(data, size);
  const int method = in.ConsumeBool() ? 2 : 0;
  const bool giveCookies = in.ConsumeBool();
  const Text path = consumeText(in, 64);
  Text headers = consumeText(in, 128);
  const Text cookiesBefore = consumeText(in, 64);
  const std::string answer = in.ConsumeRemainingBytesAsString();
  srv.answerWith(answer);

  Text cookies = cookiesBefore, responseCookies("unset"), responseHeaders("unset");
  const Text headersBefore = headers;
  FetchParams p;
  p.method = static_cast<HttpMethod>(method);
  p.noRedirect = true;  // a Location may name any host
  p.headers = &headers;
  p.responseHeaders = &responseHeaders;
  p.responseCookies = &responseCookies;
  if (giveCookies) p.cookies = &cookies;
  std::string error;
  p.error = &error;
  const std::string url = "http://127.0.0.1:" + std::to_string(srv.port()) + "/" + std::string(path.view());
  const Bytes body = fetchPage(url, p);
  clearCookieStore();  // what one input set must not leak into the next

  checkRequest(srv.lastRequest(), method);
  if (responseHeaders == "unset") {
    // Refused before the request was made: nothing given was touched.
    FUZZ_CHECK(headers == headersBefore && cookies == cookiesBefore && responseCookies == "unset");
    return 0;
  }
  // A head read in full ends in CR LF; a zero byte cuts the Text it comes back in.
  checkHead(responseHeaders, error.empty() && answer.find('\0') == std::string::npos);
  FUZZ_CHECK(body.size() <= size);
  if (method == 2) FUZZ_CHECK(body.empty());
  const Text collected = collectCookies(responseHeaders);
  if (giveCookies) {
    Text oldCookies = cookiesBefore, fresh = collected;
    mergeCookies(oldCookies, fresh);
    FUZZ_CHECK_EQ_TEXT(cookies.view(), oldCookies.view());
    FUZZ_CHECK_EQ_TEXT(responseCookies.view(), fresh.view());
  } else {
    FUZZ_CHECK_EQ_TEXT(responseCookies.view(), collected.view());
  }
  FUZZ_CHECK_EQ_TEXT(
      headers.view(),
      completeHeaders(headersBefore, refererFor(url), giveCookies ? cookiesBefore.view() : "").block.view());
  return 0;
}
