#include "http/fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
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

namespace {

// libcurl's form of the header lines; null (with nothing to free) when the
// list could not be built.
bool buildHeaderList(const std::vector<std::string>& lines, HeaderList& list) {
  for (const std::string& line : lines) {
    // On failure the list is left as it was (and freed by its owner).
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return false;
    if (!list) list.reset(grown);
  }
  return true;
}

// Everything about the transfer except the method and its body.
void setUpHandle(CURL* h, const RequestPlan& plan, const FetchParams& params, const curl_slist* headers,
                 Exchange& x, char* reason) {
  const TransportOptions options = transportOptions();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_USERAGENT, plan.agent.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, params.noRedirect ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Without an explicit proxy and no-proxy list libcurl would read both from
  // the environment.
  curl_easy_setopt(h, CURLOPT_PROXY, plan.proxy.c_str());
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
}

// The method and its body. libcurl's own HEAD (NOBODY) never sends a body.
void setMethod(CURL* h, HttpMethod method, const Bytes& postBytes, Exchange& x) {
  const bool head = method == HttpMethod::kHead;
  if (method == HttpMethod::kPost || (head && !postBytes.empty())) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBytes.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBytes.data());
    if (head) {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "HEAD");
      x.endAfterHead = true;
    }
  } else if (head) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  }
}

// Writes what the response brought into the caller's variables.
void writeBack(const FetchParams& params, const Exchange& x) {
  Text scratchResponseHeaders;
  Text& responseHeaders = params.responseHeaders ? *params.responseHeaders : scratchResponseHeaders;
  responseHeaders = replaceText(x.head, "Set-Cookie", "Set-Cookie", std::nullopt, std::nullopt, false);

  Text scratchResponseCookies;
  Text& responseCookies = params.responseCookies ? *params.responseCookies : scratchResponseCookies;
  responseCookies = collectCookies(responseHeaders);

  if (params.cookies) static_cast<void>(mergeCookies(*params.cookies, responseCookies));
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
  HeaderList wireHeaders;
  if (!buildHeaderList(plan.headers.wireLines, wireHeaders)) return fail(error, "out of memory");
  CURL* const h = easy.get();
  if (curl_easy_setopt(h, CURLOPT_URL, plan.target.c_str()) != CURLE_OK) return fail(error, "out of memory");

  // From here on the request exists and every given variable is written.
  if (params.headers) *params.headers = std::move(plan.headers.block);
  Bytes scratchPostBytes;
  Bytes& postBytes = params.postBytes ? *params.postBytes : scratchPostBytes;
  if (plan.method != HttpMethod::kGet && postBytes.empty()) postBytes = textToBytes(params.postText);

  char reason[CURL_ERROR_SIZE] = {};
  Exchange x;
  x.easy = h;
  setUpHandle(h, plan, params, wireHeaders.get(), x, reason);
  setMethod(h, plan.method, postBytes, x);

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && x.endedAfterHead)) {
    report(error, "");
  } else {
    report(error, reason[0] ? std::string_view(reason) : std::string_view(curl_easy_strerror(code)));
  }
  writeBack(params, x);
  return std::move(x.body);
}

Text fetchPageText(std::string_view url) { return bytesToText(fetchPage(url)); }

}  // namespace srcpick
