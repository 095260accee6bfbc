#include "http/fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>

#include "http/cookies.h"
#include "http/request_parts.h"
#include "http/transport_options.h"
#include "http/url.h"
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

// What the callbacks gather during one transfer.
struct Exchange {
  CURL* easy = nullptr;
  Bytes body;
  bool reserved = false;
  std::string head;       // the current response's status and header lines
  bool headDone = false;  // the empty line after them has passed
  // A HEAD that carries a body goes out as a custom method, and libcurl would
  // then wait for a response body that never comes: the exchange ends with
  // the first final response head instead.
  bool endAfterHead = false;
  bool endedAfterHead = false;
  const std::function<void(long long, long long)>* progress = nullptr;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  try {
    // Every response (redirect hops, 1xx answers, a proxy's CONNECT answer)
    // starts with its status line; only the last one counts.
    if (line.starts_with("HTTP/")) {
      x.head.clear();
      x.headDone = false;
      x.body.clear();
      x.reserved = false;
    }
    if (x.headDone) return n;  // trailers of a chunked body are no headers
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) {
      x.headDone = true;
      long status = 0;
      curl_easy_getinfo(x.easy, CURLINFO_RESPONSE_CODE, &status);
      if (x.endAfterHead && status >= 200) {
        x.endedAfterHead = true;
        return 0;
      }
      return n;
    }
    // A zero byte would end the whole block as Text; it ends this line only.
    line = line.substr(0, line.find('\0'));
    x.head.append(line);
    x.head.append("\r\n");
    return n;
  } catch (const std::bad_alloc&) {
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

Bytes fetchPage(std::string_view urlView, const FetchParams& params) {
  // The address is copied: it may view one of the caller's variables that
  // this call writes.
  const Text url(urlView);
  std::string* const error = params.error;

  // Steps that need no handle: method, scheme, agent, address.
  const int method = params.method >= 0 && params.method <= 2 ? params.method : 0;
  const bool secure = toLowerCase(leftText(url, 5)) == "https";
  const Text callerHeaders = params.headers ? *params.headers : Text();
  const std::string agent = oneLine(userAgentFor(callerHeaders));
  const Text host = urlHost(url);
  const int port = urlPort(url);

  // The early failures: nothing the caller gave is touched.
  char reason[CURL_ERROR_SIZE] = {};
  Exchange x;
  if (!curlReady()) return fail(error, "libcurl could not be initialised");
  Easy easy(curl_easy_init());
  if (!easy) return fail(error, "libcurl could not be initialised");
  if (!isHostName(host)) return fail(error, "no host name in the address");
  if (port < 0 || port > 65535) return fail(error, "port out of range in the address");

  // An international name goes to libcurl in UTF-8 (it makes the ACE form);
  // the converter is loaded only for one.
  const bool asciiHost = std::all_of(host.view().begin(), host.view().end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::string target =
      std::string(secure ? "https://" : "http://") + (asciiHost ? host.str() : textToUtf8(host)) + ":" +
      std::to_string(port == 0 ? (secure ? 443 : 80) : port) + requestTarget(urlPath(url));
  const Text cookiesBefore = params.cookies ? *params.cookies : Text();
  HeaderBlock block = completeHeaders(callerHeaders, url, cookiesBefore);
  HeaderList wireHeaders;
  for (const std::string& line : block.wireLines) {
    // On failure the list is left as it was (and freed by its owner).
    curl_slist* list = curl_slist_append(wireHeaders.get(), line.c_str());
    if (!list) return fail(error, "out of memory");
    if (!wireHeaders) wireHeaders.reset(list);
  }
  CURL* const h = easy.get();
  if (curl_easy_setopt(h, CURLOPT_URL, target.c_str()) != CURLE_OK) return fail(error, "out of memory");

  // From here on the request exists and every given variable is written.
  Text scratchHeaders;
  Text& headers = params.headers ? *params.headers : scratchHeaders;
  headers = std::move(block.block);

  Bytes scratchPostBytes;
  Bytes& postBytes = params.postBytes ? *params.postBytes : scratchPostBytes;
  if (method != 0 && postBytes.empty()) postBytes = textToBytes(params.postText);

  const TransportOptions options = transportOptions();
  x.easy = h;

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, wireHeaders.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, params.noRedirect ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Without an explicit proxy and no-proxy list libcurl would read both from
  // the environment.
  const std::string proxy = proxyFor(params.proxy, secure);
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.caFile.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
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

  // The method. libcurl's own HEAD (NOBODY) never sends a body.
  if (method == 1 || (method == 2 && !postBytes.empty())) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBytes.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBytes.data());
    if (method == 2) {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "HEAD");
      x.endAfterHead = true;
    }
  } else if (method == 2) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  }

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && x.endedAfterHead)) {
    report(error, "");
  } else {
    report(error, reason[0] ? std::string_view(reason) : std::string_view(curl_easy_strerror(code)));
  }

  Text scratchResponseHeaders;
  Text& responseHeaders = params.responseHeaders ? *params.responseHeaders : scratchResponseHeaders;
  responseHeaders = replaceText(x.head, "Set-Cookie", "Set-Cookie", std::nullopt, std::nullopt, false);

  Text scratchResponseCookies;
  Text& responseCookies = params.responseCookies ? *params.responseCookies : scratchResponseCookies;
  responseCookies = collectCookies(responseHeaders);

  if (params.cookies) static_cast<void>(mergeCookies(*params.cookies, responseCookies));
  return std::move(x.body);
}

Text fetchPageText(std::string_view url) { return bytesToText(fetchPage(url)); }

}  // namespace srcpick
