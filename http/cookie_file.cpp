/*
 * Reads and writes the Netscape cookie file, picks the cookies a request sends, and folds
 * Set-Cookie values into a jar held as a vector of StoredCookie. readCookieFile and
 * writeCookieFile convert between file text and that vector. cookieTextFor filters it by expiry,
 * secure flag, domain and path. storeSetCookies parses each header with readSetCookie and rewrites
 * the jar in one pass, matching cookies by name, domain and path. Callers pass the clock as `now`,
 * so every expiry decision is made against their time.
 */
#include "http/cookie_file.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_map>

#include "http/http_date.h"
#include "http/url.h"
#include "text/ascii.h"

namespace srcpick {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot fail here, since `first` already found a non-blank byte.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits on every tab without merging, so two tabs in a row give an empty field, a trailing tab
// gives an empty last field, and a line with no tab gives one field.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const auto tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) return out;
    at = tab + 1;
  }
}

// RFC 6265's domain match: the same host, or a host below the domain.
bool domainMatches(std::string_view host, const StoredCookie& c) {
  if (host == c.domain) return true;
  // A subdomain match needs a '.' right before the suffix, so domain "b.tld" matches "a.b.tld" but
  // not "ab.tld"; only cookies with subdomains set get this match.
  return c.subdomains && host.size() > c.domain.size() && host.ends_with(c.domain) &&
         host[host.size() - c.domain.size() - 1] == '.';
}

// RFC 6265's path match.
bool pathMatches(std::string_view path, std::string_view cookiePath) {
  if (!path.starts_with(cookiePath)) return false;
  // The prefix must end on a '/' boundary: cookie path "/a" matches "/a" and "/a/x" but not "/ab",
  // while "/a/" matches "/a/x" through its own trailing slash.
  return path.size() == cookiePath.size() || cookiePath.ends_with('/') || path[cookiePath.size()] == '/';
}

// The default path of a request path: up to its last '/', "/" at least.
std::string defaultPath(std::string_view path) {
  // Query and fragment are cut first, so "/a/b?x=/y" gives "/a". A path not starting with '/', the
  // empty one included, gives "/", and so does "/a", whose last '/' is at 0.
  path = path.substr(0, path.find_first_of("?#"));
  if (!path.starts_with('/')) return "/";
  const auto last = path.rfind('/');
  return last == 0 ? "/" : std::string(path.substr(0, last));
}

bool isIpAddress(std::string_view host) {
  // A bracketed literal, or a host of digits and dots only, counts as an address; an empty host
  // passes this test too.
  return host.starts_with('[') || host.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

CookieFileRead readCookieFile(std::string_view text) {
  CookieFileRead read;
  int number = 0;
  // `<=` lets a last line without '\n' be read. After a trailing '\n' one empty line is read and
  // skipped as blank, and empty text yields no cookies.
  for (std::size_t at = 0; at <= text.size();) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    bool httpOnly = false;
    // The HttpOnly marker is tested before the general '#' check, or such lines would be skipped
    // as comments; 10 is the marker's length.
    if (line.starts_with("#HttpOnly_")) {
      httpOnly = true;
      line.remove_prefix(10);
    } else if (line.starts_with('#') || trimmed(line).empty()) {
      continue;
    }
    std::vector<std::string_view> f = fields(line);
    // Only six or seven fields are accepted, and any other count stops the whole read. The cookies
    // read before that line stay in `read.cookies` beside the error.
    if (f.size() == 6) f.emplace_back();  // a cookie with an empty value
    const std::string where = "line " + std::to_string(number) + ": ";
    if (f.size() != 7) {
      read.error = where + "not seven fields separated by tabs";
      return read;
    }
    StoredCookie c;
    std::string_view domain = f[0];
    if (domain.starts_with('.')) {
      domain.remove_prefix(1);
      c.subdomains = true;
    }
    c.domain = lower(domain);
    // Either a leading '.' or a TRUE second field (any case) sets subdomains; a FALSE field does
    // not clear what a leading dot set.
    c.subdomains = c.subdomains || lower(f[1]) == "true";
    c.path = f[2].empty() ? "/" : std::string(f[2]);
    c.secure = lower(f[3]) == "true";
    c.httpOnly = httpOnly;
    // The expiry must be an integer filling the whole field, so spaces, a fraction or trailing
    // text make it an error.
    const auto [p, ec] = std::from_chars(f[4].data(), f[4].data() + f[4].size(), c.expires);
    if (ec != std::errc() || p != f[4].data() + f[4].size()) {
      read.error = where + "the expiry '" + std::string(f[4]) + "' is not a number";
      return read;
    }
    c.name = f[5];
    c.value = f[6];
    if (c.domain.empty() || c.name.empty()) {
      read.error = where + "a cookie needs a domain and a name";
      return read;
    }
    read.cookies.push_back(std::move(c));
  }
  return read;
}

std::string writeCookieFile(const std::vector<StoredCookie>& cookies) {
  std::string out =
      "# Netscape HTTP Cookie File\n# Written by srcpick: one cookie a line, fields separated by tabs.\n\n";
  for (const StoredCookie& c : cookies) {
    if (c.httpOnly) out += "#HttpOnly_";
    // A subdomain cookie is written with both the leading '.' and TRUE, so readCookieFile restores
    // the flag from either.
    if (c.subdomains) out += '.';
    out += c.domain;
    out += c.subdomains ? "\tTRUE\t" : "\tFALSE\t";
    out += c.path;
    out += c.secure ? "\tTRUE\t" : "\tFALSE\t";
    out += std::to_string(c.expires);
    out += '\t';
    out += c.name;
    out += '\t';
    out += c.value;
    out += '\n';
  }
  return out;
}

std::string cookieTextFor(const std::vector<StoredCookie>& cookies, std::string_view host,
                          std::string_view path, bool secure, std::int64_t now) {
  // Query and fragment never take part in path matching, and an empty path counts as "/".
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) path = "/";
  std::vector<const StoredCookie*> chosen;
  for (const StoredCookie& c : cookies) {
    // expires 0 is a session cookie and is never dropped here; any other cookie expiring exactly
    // at `now` is already left out.
    if (c.expires != 0 && c.expires <= now) continue;
    if (c.secure && !secure) continue;
    if (!domainMatches(host, c) || !pathMatches(path, c.path)) continue;
    chosen.push_back(&c);
  }
  // stable_sort keeps jar order among cookies of equal path length, so with the same path the one
  // stored earlier is sent first.
  std::stable_sort(chosen.begin(), chosen.end(), [](const StoredCookie* a, const StoredCookie* b) {
    return a->path.size() > b->path.size();
  });
  std::string out;
  for (const StoredCookie* c : chosen) {
    if (!out.empty()) out += "; ";
    out += c->name;
    out += '=';
    out += c->value;
  }
  return out;
}

std::string cookieTextForAddress(const std::vector<StoredCookie>& cookies, std::string_view address,
                                 std::int64_t now) {
  const Text host = urlHost(address);
  // The scheme test is a case-insensitive "https:" prefix; any other address, one without a scheme
  // included, gets no secure cookies.
  const bool https = address.size() >= 6 && asciiLower(address[0]) == 'h' && asciiLower(address[1]) == 't' &&
                     asciiLower(address[2]) == 't' && asciiLower(address[3]) == 'p' &&
                     asciiLower(address[4]) == 's' && address[5] == ':';
  return cookieTextFor(cookies, host.view(), urlPath(address).view(), https, now);
}

namespace {

// One Set-Cookie value read as the cookie it stores, and whether it removes
// that cookie instead (expired); nullopt when it is ignored.
struct SetCookie {
  StoredCookie cookie;
  // Set when Max-Age is 0 or below, or Expires is not after `now`. The cookie is still built so
  // that its key removes a stored one, but it is not kept.
  bool expired = false;
};

std::optional<SetCookie> readSetCookie(std::string_view setCookie, std::string_view host,
                                       std::string_view path, std::int64_t now) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    const auto semi = setCookie.find(';', at);
    parts.push_back(
        setCookie.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at));
    if (semi == std::string_view::npos) break;
    at = semi + 1;
  }
  // parts is never empty, since the loop pushes at least one piece, so front() is the name=value
  // part even for an empty header.
  const std::string_view pair = parts.front();
  const auto eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;  // no name=value: ignored, as browsers do
  StoredCookie c;
  c.name = trimmed(pair.substr(0, eq));
  c.value = trimmed(pair.substr(eq + 1));
  if (c.name.empty()) return std::nullopt;
  // Without a Domain attribute the cookie is host-only: its domain is the lower-cased request host
  // and subdomains stays false.
  c.domain = lower(host);
  c.path = defaultPath(path);
  bool expired = false, maxAgeSeen = false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string_view attribute = trimmed(parts[i]);
    const auto aeq = attribute.find('=');
    const std::string name = lower(trimmed(attribute.substr(0, aeq)));
    const std::string_view value =
        aeq == std::string_view::npos ? std::string_view() : trimmed(attribute.substr(aeq + 1));
    if (name == "domain" && !value.empty()) {
      std::string domain = lower(value.starts_with('.') ? value.substr(1) : value);
      const std::string wanted = lower(host);
      const bool within =
          wanted == domain || (wanted.size() > domain.size() && wanted.ends_with(domain) &&
                               wanted[wanted.size() - domain.size() - 1] == '.' && !isIpAddress(wanted));
      if (!within || domain.find('.') == std::string::npos)
        return std::nullopt;  // another site's, or a whole top-level domain
      c.domain = std::move(domain);
      c.subdomains = true;
    } else if (name == "path" && value.starts_with('/')) {
      c.path = value;
    } else if (name == "secure") {
      c.secure = true;
    } else if (name == "httponly") {
      c.httpOnly = true;
    } else if (name == "max-age") {
      std::int64_t seconds = 0;
      const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (ec == std::errc() && p == value.data() + value.size()) {
        maxAgeSeen = true;
        expired = seconds <= 0;
        // Max-Age of 0 or below stores expires 1, a time already past, and marks the cookie
        // expired; Max-Age=60 at now=1000 gives expires 1060.
        c.expires = seconds <= 0 ? 1 : now + seconds;
      }
    } else if (name == "expires" && !maxAgeSeen) {
      if (const std::optional<std::int64_t> when = parseHttpDate(value)) {
        expired = *when <= now;
        // A date at or before 0 is stored as 1, so it cannot read as a session cookie's 0.
        c.expires = std::max<std::int64_t>(*when, 1);
      }
    }
  }
  return SetCookie{std::move(c), expired};
}

// What tells two stored cookies apart: name, domain and path.
std::string keyOf(const StoredCookie& c) { return c.name + '\t' + c.domain + '\t' + c.path; }

}  // namespace

void storeSetCookies(std::vector<StoredCookie>& cookies, std::span<const std::string_view> setCookies,
                     std::string_view host, std::string_view path, std::int64_t now) {
  // As if stored one by one (a later one replaces an earlier one of its key,
  // and goes to the end), in one pass over the jar: a response may set
  // thousands.
  std::vector<SetCookie> set;
  std::unordered_map<std::string, std::size_t> last;  // key -> its last place in `set`
  for (const std::string_view value : setCookies) {
    if (std::optional<SetCookie> one = readSetCookie(value, host, path, now)) {
      // Each key maps to the index of its last value, so earlier values of the same key are
      // skipped below.
      last[keyOf(one->cookie)] = set.size();
      set.push_back(std::move(*one));
    }
  }
  if (set.empty()) return;
  // Every stored cookie sharing a key with any parsed value is removed, whether that value deletes
  // or not. The kept new ones then go after the survivors in header order.
  std::erase_if(cookies, [&](const StoredCookie& old) { return last.contains(keyOf(old)); });
  for (std::size_t i = 0; i < set.size(); ++i) {
    // Only a key's last value is appended, and only when it does not delete: "a=1", "a=2" leaves
    // a=2 at the end, while "a=1", "a=; Max-Age=0" leaves no a.
    if (!set[i].expired && last[keyOf(set[i].cookie)] == i) cookies.push_back(std::move(set[i].cookie));
  }
}

void storeSetCookie(std::vector<StoredCookie>& cookies, std::string_view setCookie, std::string_view host,
                    std::string_view path, std::int64_t now) {
  // The single value becomes a span of one over the parameter itself, which lives through the
  // call.
  storeSetCookies(cookies, std::span<const std::string_view>(&setCookie, 1), host, path, now);
}

}  // namespace srcpick
