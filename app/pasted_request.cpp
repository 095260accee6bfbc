/*
 * Reads a pasted curl command line into a PastedRequest, writes such a request back out as one
 * shell command line, and loads it into fetch parameters. readPastedCurl filters with
 * looksLikeCurl, hands the line to parseCurlCommand, then rebuilds the headers: Accept-Encoding is
 * dropped, a Cookie header moves into the cookie field, and User-Agent, Referer and Authorization
 * are added from curl's own options. applyRequest copies the request into a RequestStorage and
 * points the FetchParams at its members, so that storage must outlive every use of those params.
 */
#include "app/pasted_request.h"

#include <algorithm>

#include "http/curl_command.h"
#include "text/ascii.h"

namespace srcpick {
namespace {

// `head` must already be lowercase ASCII, since only `text` is lowered; only the first head.size()
// bytes of `text` count, so "Cookie: a=1" matches "cookie:".
bool startsWithNoCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (asciiLower(text[i]) != head[i]) return false;
  }
  return true;
}

}  // namespace

std::string shellQuote(std::string_view word) {
  // An empty word is never plain, so it comes out as the two quotes '' and still stands as one
  // argument.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return isAsciiAlnum(c) || std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  });
  // A word starting with '-' is quoted even when plain: "-x" becomes "'-x'".
  if (plain && word.front() != '-') return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string scriptLine(std::string_view address, std::string_view before, std::string_view after,
                       const PastedRequest* request) {
  std::string line = "srcpick-cli extract --url " + shellQuote(address);
  if (request) {
    // -X only where curl's rule (POST with a body, else GET) would not give
    // the method; --data-raw, as '@' there names no file.
    if (request->method != (request->hasBody ? "POST" : "GET")) line += " -X " + request->method;
    for (const std::string& h : request->headers) line += " -H " + shellQuote(h);
    if (!request->cookie.empty()) line += " -b " + shellQuote(request->cookie);
    // hasBody decides, not the body's length, so an empty body still becomes --data-raw ''.
    if (request->hasBody) line += " --data-raw " + shellQuote(request->body);
  }
  // The markers are always written, as '' when empty.
  return line + " -B " + shellQuote(before) + " -A " + shellQuote(after);
}

bool looksLikeCurl(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return startsWithNoCase(text, "curl ") || startsWithNoCase(text, "curl.exe ");
}

std::optional<PastedRequest> readPastedCurl(std::string_view line, std::string& why) {
  // Cleared first, so nullopt with an empty `why` means the line was not curl at all.
  why.clear();
  if (!looksLikeCurl(line)) return std::nullopt;
  const ParsedCurlCommand parsed = parseCurlCommand(line);
  if (!parsed.error.empty()) {
    why = parsed.error;
    return std::nullopt;
  }
  const CurlRequest& c = parsed.request;
  PastedRequest r;
  r.url = c.url;
  r.method = c.effectiveMethod();
  if (r.method != "GET" && r.method != "POST" && r.method != "HEAD") {
    why = "the window sends GET, POST and HEAD, not " + r.method;
    return std::nullopt;
  }
  for (const std::string& h : c.headers) {
    if (startsWithNoCase(h, "accept-encoding:")) continue;  // a body the window cannot read
    if (startsWithNoCase(h, "cookie:")) {
      // Seven bytes is the length of "cookie:"; a later Cookie header replaces an earlier one.
      std::string_view value = std::string_view(h).substr(7);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      r.cookie = std::string(value);
      continue;
    }
    r.headers.push_back(h);
  }
  // A -b value without '=' is what curl reads as a file name, so only one holding '=' replaces the
  // header's cookie.
  if (c.cookie && c.cookie->find('=') != std::string::npos) r.cookie = *c.cookie;
  if (c.userAgent) r.headers.push_back("User-Agent: " + *c.userAgent);
  if (c.referer) r.headers.push_back("Referer: " + *c.referer);
  if (c.user) r.headers.push_back("Authorization: " + basicAuthorization(*c.user));
  if (!c.data.empty()) {
    // This reader refuses every file, so data naming a file makes requestBody fail and the whole
    // line is rejected.
    const FileReader noFiles = [](const std::string& path, std::string&, std::string& fileWhy) {
      fileWhy = "a body from the file '" + path + "' cannot be pasted";
      return false;
    };
    std::optional<std::string> body = requestBody(c.data, noFiles, why);
    if (!body) return std::nullopt;
    r.body = std::move(*body);
    r.hasBody = true;
  }
  return r;
}

void applyRequest(const PastedRequest& request, FetchParams& params, RequestStorage& storage) {
  // Every method other than POST and HEAD maps to GET; readPastedCurl lets only GET, POST and HEAD
  // through.
  params.method = request.method == "POST"   ? HttpMethod::kPost
                  : request.method == "HEAD" ? HttpMethod::kHead
                                             : HttpMethod::kGet;
  std::string block;
  for (const std::string& h : request.headers) {
    // Headers are joined by CRLF with none after the last: {"A: 1", "B: 2"} gives "A: 1\r\nB: 2".
    if (!block.empty()) block += "\r\n";
    block += h;
  }
  // The header block is always set, even when empty; cookies and body are set only when present,
  // so otherwise params keeps whatever it pointed at before.
  storage.headers = Text(block);
  params.headers = &storage.headers;
  if (!request.cookie.empty()) {
    storage.cookies = Text(request.cookie);
    params.cookies = &storage.cookies;
  }
  if (request.hasBody) {
    storage.body = Bytes(request.body);
    params.postBytes = &storage.body;
  }
}

}  // namespace srcpick
