#include "http/fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "http/cookies.h"
#include "http/internal/request.h"
#include "http/internal/request_parts.h"
#include "http/internal/transport_options.h"
#include "text/codepage.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

// A Content-Length larger than this is not believed up front: the body then
// grows by amortised appends like one of unknown length.
constexpr curl_off_t kMaxReserve = curl_off_t{1} << 30;

bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The process-wide cookie store: a share handle that every request made
// without caller cookies joins. Lives until the process ends.
class CookieStore {
 public:
  static CookieStore& instance() {
    static CookieStore store;
    return store;
  }
  CURLSH* share() const { return share_; }

 private:
  CookieStore() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[slot(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[slot(data)].unlock();
  }
  static std::size_t slot(curl_lock_data data) {
    return std::min<std::size_t>(static_cast<std::size_t>(data), CURL_LOCK_DATA_LAST);
  }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> mutexes_;
};

std::mutex optionsMutex;
TransportOptions currentOptions;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// What the callbacks gather during one request of a redirect chain.
struct Exchange {
  CURL* easy = nullptr;
  Bytes body;
  bool reserved = false;
  std::string head;        // the current response's status and header lines
  int status = 0;          // of that head
  bool headDone = false;   // the empty line after them has passed
  bool finalHead = false;  // ... and it was no 1xx answer: trailers may follow
  // A HEAD that carries a body goes out as a custom method, and libcurl would
  // then wait for a response body that never comes: the exchange ends with
  // the first final response head instead.
  bool endAfterHead = false;
  bool endedAfterHead = false;
  bool outOfMemory = false;
  const std::function<void(long long, long long)>* progress = nullptr;

  void startRequest() {
    body.clear();
    reserved = false;
    head.clear();
    status = 0;
    headDone = finalHead = endedAfterHead = false;
  }
};

// "HTTP/1.1 200 OK", "HTTP/2 404": the version, a space, three digits.
bool isStatusLine(std::string_view line) {
  if (!line.starts_with("HTTP/")) return false;
  const auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return false;
  const std::string_view version = line.substr(5, space - 5);
  const std::string_view code = line.substr(space + 1, 3);
  return !version.empty() && version.find_first_not_of("0123456789.") == std::string_view::npos &&
         code.find_first_not_of("0123456789") == std::string_view::npos;
}

// One line of a head. libcurl hands over each 1xx answer's head, then the
// final head, then (chunked) trailers; a proxy's CONNECT answer is kept out
// of it (CURLOPT_SUPPRESS_CONNECT_HEADERS).
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (x.finalHead) return n;  // trailers are no headers, whatever they say
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  try {
    if (x.headDone) {
      // After a 1xx answer only a real status line starts the next head.
      if (!isStatusLine(line)) return n;
      x.head.clear();
      x.headDone = false;
    }
    if (x.head.empty() && isStatusLine(line))
      x.status = std::atoi(std::string(line.substr(line.find(' ') + 1, 3)).c_str());
    if (line.empty()) {
      x.headDone = true;
      x.finalHead = x.status >= 200;
      if (x.endAfterHead && x.finalHead) {
        x.endedAfterHead = true;
        return 0;
      }
      return n;
    }
    x.head.append(line);
    x.head.append("\r\n");
    return n;
  } catch (const std::bad_alloc&) {
    x.outOfMemory = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  try {
    if (!x.reserved) {
      x.reserved = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(x.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        x.body.reserve(static_cast<std::size_t>(std::min(length, kMaxReserve)));
    }
    x.body.append(std::string_view(data, n));
    return n;
  } catch (const std::bad_alloc&) {
    x.outOfMemory = true;
    return 0;
  }
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto& x = *static_cast<Exchange*>(user);
  try {
    (*x.progress)(static_cast<long long>(now), static_cast<long long>(total));
    return 0;
  } catch (...) {
    return 1;  // a callback that throws ends the transfer
  }
}

void report(std::string* error, std::string_view why) {
  if (error) error->assign(why);
}

Bytes fail(std::string* error, std::string_view why) {
  report(error, why);
  return {};
}

}  // namespace

void setTransportOptions(const TransportOptions& options) {
  std::lock_guard lock(optionsMutex);
  currentOptions = options;
}

TransportOptions transportOptions() {
  std::lock_guard lock(optionsMutex);
  return currentOptions;
}

void clearCookieStore() {
  if (!curlReady() || !CookieStore::instance().share()) return;
  Easy easy(curl_easy_init());
  if (!easy) return;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, CookieStore::instance().share());
  curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

namespace {

constexpr int kMaxRedirects = 10;

// libcurl's form of the header lines; false when it could not be built.
bool buildHeaderList(const std::vector<std::string>& lines, HeaderList& list) {
  for (const std::string& line : lines) {
    // On failure the list is left as it was (and freed by its owner).
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    if (!list) list.reset(grown);
  }
  return true;
}

// Everything about the transfer that stays the same along a redirect chain.
void setUpHandle(CURL* h, const FetchParams& params, Exchange& x, char* reason) {
  const TransportOptions options = transportOptions();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                   static_cast<long>(params.http2 ? CURL_HTTP_VERSION_2_0 : CURL_HTTP_VERSION_1_1));
  // "" asks for every coding libcurl was built with, and decodes it.
  if (params.compressed) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (params.maxTimeMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, params.maxTimeMs);
  // Redirects are followed here, hop by hop, so that each hop gets the proxy
  // of its scheme and the cookies earlier hops set.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Without an explicit no-proxy list libcurl would read one from the
  // environment (and CURLOPT_PROXY is always set, "" for direct).
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  const bool insecure = params.insecure;
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, insecure ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, insecure ? 0L : 2L);
  const std::string& caFile = params.caFile.empty() ? options.caFile : params.caFile;
  if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   params.connectTimeoutMs > 0 ? params.connectTimeoutMs : options.connectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedLimit);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.lowSpeedTimeSeconds);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  if (params.progress) {
    x.progress = &params.progress;
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  if (params.cookies) {
    // The caller's cookies go out in their own Cookie line; the store stays out
    // of it, or two Cookie lines would go.
  } else if (CURLSH* share = CookieStore::instance().share()) {
    curl_easy_setopt(h, CURLOPT_SHARE, share);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  }
}

// One request of the chain: where it goes, with which method and body.
struct Hop {
  std::string url;
  Origin origin;
  HttpMethod method = HttpMethod::kGet;
  bool withBody = true;
  std::string customMethod;  // "" : `method`
};

// The method and its body. libcurl's own HEAD (NOBODY) never sends a body.
void setMethod(CURL* h, const Hop& hop, const Bytes& postBytes, Exchange& x) {
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  x.endAfterHead = false;
  if (!hop.customMethod.empty()) {
    // Any method, with the body when there is one, as curl's -X sends it.
    if (hop.withBody && !postBytes.empty()) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBytes.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBytes.data());
    }
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.customMethod.c_str());
    return;
  }
  const bool head = hop.method == HttpMethod::kHead;
  const bool body = hop.withBody && !postBytes.empty();
  if (hop.method == HttpMethod::kPost || (head && body)) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(hop.withBody ? postBytes.size() : 0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBytes.data());
    if (head) {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "HEAD");
      x.endAfterHead = true;
    }
  } else if (head) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  }
}

// The head as the caller sees it: every case variant of "Set-Cookie" spelled so.
Text callerHead(std::string_view head) {
  return replaceText(head, "Set-Cookie", "Set-Cookie", std::nullopt, std::nullopt, false);
}

// Cookie items kept as a browser's store keeps them: an item replaces the
// item of its name where it stands, a new name goes to the end.
class CookieItems {
 public:
  explicit CookieItems(std::string_view text = {}) { fold(text); }

  void fold(std::string_view text) {
    for (const Text& raw : splitText(text, ";")) {
      Text item = trimValue(raw);
      if (item.empty()) continue;
      const Text name = cookieName(item);
      const auto same = std::find_if(items_.begin(), items_.end(),
                                     [&](const Text& old) { return cookieName(old) == name; });
      if (same == items_.end()) {
        items_.push_back(std::move(item));
      } else {
        *same = std::move(item);
      }
    }
  }

  // Joined by "; "; without the deleted ones ("name=deleted") when they go out.
  [[nodiscard]] std::string joined(bool dropDeleted) const {
    std::string out;
    for (const Text& item : items_) {
      if (dropDeleted && item.view().ends_with("=deleted")) continue;
      if (!out.empty()) out += "; ";
      out += item.view();
    }
    return out;
  }

 private:
  std::vector<Text> items_;
};

// Cookies along a redirect chain. The process-wide store carries cookies
// between hops itself; a caller's cookie text is carried here.
class HopCookies {
 public:
  HopCookies(const FetchParams& params, const RequestPlan& plan, Origin first)
      : given_(params.cookies != nullptr),
        caller_(params.cookies ? *params.cookies : Text()),
        plan_(plan),
        first_(std::move(first)) {}

  // What one response set: carried to later hops of its host, and collected
  // (one response's cookies as collectCookies gives them; along a chain,
  // folded in order).
  void take(const Origin& origin, const Text& head) {
    const Text set = collectCookies(head);
    if (set.empty()) return;
    if (++setters_ == 1) {
      collected_ = set;
    } else {
      CookieItems all(collected_);
      all.fold(set);
      collected_ = Text(all.joined(false));
    }
    if (given_) byHost_[origin.host].fold(set);
  }

  [[nodiscard]] const Text& collected() const { return collected_; }

  // The header lines for a request to `origin`. Another origin gets none of
  // the caller's Cookie or Authorization lines, as libcurl would have it.
  [[nodiscard]] std::vector<std::string> lines(const Origin& origin) const {
    std::vector<std::string> out = plan_.headers.wireLines;
    const bool same = origin == first_;
    if (!same) {
      std::erase_if(out, [](const std::string& line) {
        const Text name = toLowerCase(std::string_view(line).substr(0, line.find_first_of(":;")));
        return name == "cookie" || name == "authorization";
      });
    }
    const auto set = byHost_.find(origin.host);
    if (!given_ || set == byHost_.end()) return out;
    CookieItems cookies(same ? caller_.view() : std::string_view());
    cookies.fold(set->second.joined(false));
    if (same && plan_.headers.cookieLine >= 0) out.erase(out.begin() + plan_.headers.cookieLine);
    if (const std::string line = cookies.joined(true); !line.empty())
      out.insert(out.end() - 1, "Cookie: " + oneLine(line));
    return out;
  }

 private:
  bool given_;
  Text caller_;
  const RequestPlan& plan_;
  Origin first_;
  int setters_ = 0;
  Text collected_;
  std::map<std::string, CookieItems> byHost_;
};

// Where a response sends the next request, if it is a redirect to follow.
std::optional<std::string> redirectTarget(CURL* h, const Exchange& x) {
  if (x.status != 301 && x.status != 302 && x.status != 303 && x.status != 307 && x.status != 308) return {};
  char* next = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next) return {};
  return std::string(next);
}

// The hop after `hop`, as browsers make it: 303 turns all but HEAD into GET,
// 301 and 302 turn POST into GET; those drop the body, 307 and 308 keep it.
Hop nextHop(const Hop& hop, std::string url, int status) {
  Hop next;
  next.origin = originOf(url);
  next.url = std::move(url);
  next.method = hop.method;
  next.withBody = hop.withBody;
  next.customMethod = hop.customMethod;
  if (status == 303 || (status <= 302 && hop.method == HttpMethod::kPost)) {
    if (hop.method != HttpMethod::kHead) next.method = HttpMethod::kGet;
    next.withBody = false;
    if (status == 303) next.customMethod.clear();
  }
  return next;
}

struct ChainResult {
  CURLcode code = CURLE_OK;
  std::string failure;  // a reason of our own, when not libcurl's
};

// One request of the chain, with the lines, proxy and credentials of its origin.
CURLcode perform(CURL* h, const Hop& hop, const RequestPlan& plan, const HopCookies& cookies,
                 const Origin& first, const Bytes& postBytes, Exchange& x) {
  HeaderList list;
  if (!buildHeaderList(cookies.lines(hop.origin), list)) return CURLE_OUT_OF_MEMORY;
  curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, plan.agent.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, (hop.origin.secure ? plan.proxies.https : plan.proxies.http).c_str());
  const bool credentials = plan.hasCredentials && hop.origin == first;
  curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(h, CURLOPT_USERNAME, credentials ? plan.user.c_str() : nullptr);
  curl_easy_setopt(h, CURLOPT_PASSWORD, credentials ? plan.password.c_str() : nullptr);
  setMethod(h, hop, postBytes, x);
  x.startRequest();
  const CURLcode code = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  return code == CURLE_WRITE_ERROR && x.endedAfterHead ? CURLE_OK : code;
}

// Requests along the redirect chain until a response is final (or a
// redirect is not to be followed).
ChainResult runChain(CURL* h, const RequestPlan& plan, const FetchParams& params, const Bytes& postBytes,
                     HopCookies& cookies, Exchange& x) {
  Hop hop{plan.target, originOf(plan.target), plan.method, true, params.customMethod};
  const Origin first = hop.origin;
  for (int redirects = 0;; ++redirects) {
    ChainResult result;
    result.code = perform(h, hop, plan, cookies, first, postBytes, x);
    const Text head = callerHead(x.head);
    cookies.take(hop.origin, head);
    if (params.onResponseHead && !head.empty()) params.onResponseHead(hop.url, head.view());
    if (result.code != CURLE_OK || params.noRedirect) return result;
    std::optional<std::string> next = redirectTarget(h, x);
    if (!next) return result;
    if (redirects == kMaxRedirects) {
      result.failure = "more than " + std::to_string(kMaxRedirects) + " redirects";
    } else if (!toLowerCase(*next).view().starts_with("http://") &&
               !toLowerCase(*next).view().starts_with("https://")) {
      result.failure = "a redirect to " + oneLine(*next) + " (only http and https are followed)";
    }
    if (!result.failure.empty()) {
      x.body.clear();
      return result;
    }
    hop = nextHop(hop, std::move(*next), x.status);
  }
}

// Writes what the response brought into the caller's variables.
void writeBack(const FetchParams& params, const Exchange& x, const HopCookies& cookies) {
  if (params.responseHeaders) *params.responseHeaders = callerHead(x.head);
  Text scratchResponseCookies;
  Text& responseCookies = params.responseCookies ? *params.responseCookies : scratchResponseCookies;
  responseCookies = cookies.collected();
  if (params.cookies) static_cast<void>(mergeCookies(*params.cookies, responseCookies));
}

std::string reasonFor(const ChainResult& result, const Exchange& x, const char* reason) {
  if (!result.failure.empty()) return result.failure;
  if (result.code == CURLE_OK) return {};
  if (x.outOfMemory || result.code == CURLE_OUT_OF_MEMORY) return "out of memory";
  return reason[0] ? reason : curl_easy_strerror(result.code);
}

}  // namespace

Bytes fetchPage(std::string_view urlView, const FetchParams& params) {
  // The address is copied: it may view one of the caller's variables that
  // this call writes.
  const Text url(urlView);
  std::string* const error = params.error;
  const Text callerHeaders = params.headers ? *params.headers : Text();
  const Text cookiesBefore = params.cookies ? *params.cookies : Text();

  // The early failures: nothing the caller gave is touched.
  if (!curlReady()) return fail(error, "libcurl could not be initialised");
  Easy easy(curl_easy_init());
  if (!easy) return fail(error, "libcurl could not be initialised");
  RequestPlan plan = planRequest(url, params.method, callerHeaders, cookiesBefore, params.proxy);
  if (!plan.error.empty()) return fail(error, plan.error);

  // From here on the request exists and every given variable is written.
  if (params.headers) *params.headers = plan.headers.block;
  Bytes scratchPostBytes;
  Bytes& postBytes = params.postBytes ? *params.postBytes : scratchPostBytes;
  if (plan.method != HttpMethod::kGet && postBytes.empty()) postBytes = textToBytes(params.postText);

  CURL* const h = easy.get();
  char reason[CURL_ERROR_SIZE] = {};
  Exchange x;
  x.easy = h;
  setUpHandle(h, params, x, reason);
  HopCookies cookies(params, plan, originOf(plan.target));
  const ChainResult result = runChain(h, plan, params, postBytes, cookies, x);
  report(error, reasonFor(result, x, reason));
  writeBack(params, x, cookies);
  return std::move(x.body);
}

Text fetchPageText(std::string_view url) { return bytesToText(fetchPage(url)); }

}  // namespace srcpick
