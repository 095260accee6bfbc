#include "http/transfer.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "http/cookies.h"
#include "http/internal/head_parser.h"
#include "http/internal/hop_cookies.h"
#include "http/internal/plan.h"
#include "http/internal/redirects.h"
#include "http/internal/transport_options.h"
#include "text/codepage.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

// A Content-Length larger than this is not believed up front: the body then
// grows by amortised appends like one of unknown length.
constexpr long long kMaxReserve = 1LL << 30;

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

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// What the callbacks gather during one request of a redirect chain, and
// where the body goes.
struct Exchange {
  CURL* easy = nullptr;
  HeadParser head;
  bool outOfMemory = false;
  long long maxBody = 0;   // FetchParams::maxFileSize
  long long received = 0;  // body bytes of this response so far, decoded
  bool overCap = false;
  const std::function<void(long long, long long)>* progress = nullptr;

  BodySink* sink = nullptr;
  bool noRedirect = false;
  // The body of this request: not seen yet, given to the sink as it comes,
  // or held (the answer may be a redirect that is followed, whose body no
  // one gets).
  enum class Body { kUnseen, kDeliver, kHold } body = Body::kUnseen;
  std::string held;
  bool begun = false;    // the sink was told of its response
  bool stopped = false;  // the sink refused more

  void startRequest() {
    body = Body::kUnseen;
    held.clear();
    held.shrink_to_fit();
    head.reset();
    received = 0;
    overCap = false;
  }

  // Tells the sink which response its body belongs to, once.
  bool begin() {
    if (begun) return !stopped;
    begun = true;
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    stopped = !sink->begin(callerHead(head.head()).view(), static_cast<long long>(length));
    return !stopped;
  }

  bool deliver(std::string_view piece) {
    if (!begin()) return false;
    if (piece.empty()) return true;
    stopped = !sink->take(piece);
    return !stopped;
  }

  // The request answered the transfer: what was held goes to the sink, the
  // body itself too unless `withBody` is false (a redirect refused).
  void settle(bool withBody) {
    try {
      if (!head.head().empty() && begin() && withBody) static_cast<void>(deliver(held));
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    held.clear();
  }
};

// One line of a head. libcurl hands over each 1xx answer's head, then the
// final head, then (chunked) trailers; a proxy's CONNECT answer is kept out
// of it (CURLOPT_SUPPRESS_CONNECT_HEADERS).
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  try {
    return x.head.take(std::string_view(data, n)) ? n : 0;
  } catch (const std::bad_alloc&) {
    x.outOfMemory = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  try {
    if (x.body == Exchange::Body::kUnseen) {
      curl_off_t length = -1;
      if (curl_easy_getinfo(x.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
      // A body announced over the cap is refused before any of it is kept.
      if (x.maxBody > 0 && length > x.maxBody) {
        x.overCap = true;
        return 0;
      }
      const bool mayFollow = !x.noRedirect && isRedirectStatus(x.head.status());
      x.body = mayFollow ? Exchange::Body::kHold : Exchange::Body::kDeliver;
    }
    // Counted after decoding: a small coded body may stand for a huge one.
    if (x.maxBody > 0 && static_cast<long long>(n) > x.maxBody - x.received) {
      x.overCap = true;
      return 0;
    }
    x.received += static_cast<long long>(n);
    if (x.body == Exchange::Body::kHold) {
      x.held.append(data, n);
      return n;
    }
    return x.deliver(std::string_view(data, n)) ? n : 0;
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

// Whether a line of `lines` has the header name `lower` (lower-case), in any case.
bool hasHeaderNamed(const std::vector<std::string>& lines, std::string_view lower) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    const auto colon = line.find(':');
    return colon != std::string::npos && toLowerCase(trimBoth(line.substr(0, colon))) == lower;
  });
}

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
  // "" asks for every coding libcurl was built with and decodes a body that
  // comes with one; without --compressed the header is taken out again
  // (startHop), so a coding the server sends unasked is still undone.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  x.maxBody = params.maxFileSize;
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

// The method and its body. libcurl's own HEAD (NOBODY) never sends a body.
void setMethod(CURL* h, const Hop& hop, const Bytes& postBytes, Exchange& x) {
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  x.head.endAfterHead(false);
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
      x.head.endAfterHead(true);
    }
  } else if (head) {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  }
}

// Where a response sends the next request, if it is a redirect to follow.
std::optional<std::string> redirectTarget(CURL* h, const Exchange& x) {
  if (!isRedirectStatus(x.head.status())) return {};
  char* next = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next) return {};
  return std::string(next);
}

}  // namespace

struct PageTransfer::State {
  explicit State(const FetchParams& p) : params(p) {}

  FetchParams params;
  BodyBuffer buffer;  // the body, when no sink was given
  std::string early;  // why no request could be made
  Easy easy;
  RequestPlan plan;
  Bytes scratchPostBytes;
  Bytes* postBytes = &scratchPostBytes;
  char reason[CURL_ERROR_SIZE] = {};
  Exchange x;
  std::optional<HopCookies> cookies;
  Hop hop;
  Origin first;
  int redirects = 0;
  HeaderList list;
  bool ready = false;
  CURLcode code = CURLE_OK;
  std::string failure;  // a reason of our own, when not libcurl's

  // Sets up the handle for `hop` with the lines, proxy and credentials of its
  // origin.
  void startHop() {
    list.reset();
    // A redirect hop may have cookies of its own from the caller's jar.
    std::optional<std::string> jar;
    if (redirects > 0 && params.cookies && params.hopCookies) jar = params.hopCookies(hop.url);
    std::vector<std::string> lines = cookies->lines(hop.origin, jar ? &*jar : nullptr);
    // An empty "Accept-Encoding:" line keeps libcurl's own out of the
    // request; a caller's line of that name goes out instead.
    if (!params.compressed && !hasHeaderNamed(lines, "accept-encoding"))
      lines.emplace_back("Accept-Encoding:");
    if (!buildHeaderList(lines, list)) {
      code = CURLE_OUT_OF_MEMORY;
      return;
    }
    CURL* const h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, plan.agent.c_str());
    curl_easy_setopt(h, CURLOPT_PROXY, (hop.origin.secure ? plan.proxies.https : plan.proxies.http).c_str());
    const bool credentials = plan.hasCredentials && hop.origin == first;
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, credentials ? plan.user.c_str() : nullptr);
    curl_easy_setopt(h, CURLOPT_PASSWORD, credentials ? plan.password.c_str() : nullptr);
    setMethod(h, hop, *postBytes, x);
    x.startRequest();
    ready = true;
  }

  [[nodiscard]] std::string reasonWhy() const {
    if (!failure.empty()) return failure;
    if (x.overCap) {
      return std::string(decodedBody(x.head.head()) ? "decoded body over " : "body over ") +
             std::to_string(x.maxBody) + " bytes";
    }
    if (x.stopped && !x.outOfMemory) return "the receiver of the body stopped the transfer";
    if (code == CURLE_OK) return {};
    if (x.outOfMemory) return "out of memory";
    // libcurl refuses a header line longer than it holds with this code,
    // and says nothing more.
    if (code == CURLE_OUT_OF_MEMORY) return "header line over " + std::to_string(kMaxHeaderLine) + " bytes";
    return reason[0] ? reason : curl_easy_strerror(code);
  }
};

PageTransfer::PageTransfer(std::string_view urlView, const FetchParams& params, BodySink* sink)
    : s_(std::make_unique<State>(params)) {
  s_->x.sink = sink ? sink : &s_->buffer;
  s_->x.noRedirect = params.noRedirect;
  // The address is copied: it may view one of the caller's variables that
  // this transfer writes.
  const Text url(urlView);
  const Text callerHeaders = params.headers ? *params.headers : Text();
  const Text cookiesBefore = params.cookies ? *params.cookies : Text();

  // The early failures: nothing the caller gave is touched.
  if (!curlReady()) {
    s_->early = "libcurl could not be initialised";
    return;
  }
  s_->easy.reset(curl_easy_init());
  if (!s_->easy) {
    s_->early = "libcurl could not be initialised";
    return;
  }
  s_->plan = planRequest(url, params.method, callerHeaders, cookiesBefore, params.proxy);
  if (!s_->plan.error.empty()) {
    s_->early = s_->plan.error;
    return;
  }

  // From here on the request exists and every given variable is written.
  if (params.headers) *params.headers = s_->plan.headers.block;
  if (params.postBytes) s_->postBytes = params.postBytes;
  if (s_->plan.method != HttpMethod::kGet && s_->postBytes->empty())
    *s_->postBytes = textToBytes(params.postText);

  s_->x.easy = s_->easy.get();
  setUpHandle(s_->easy.get(), s_->params, s_->x, s_->reason);
  s_->hop = firstHop(s_->plan, s_->params.customMethod);
  s_->first = s_->hop.origin;
  s_->cookies.emplace(s_->params, s_->plan, s_->first);
  s_->startHop();
}

PageTransfer::~PageTransfer() = default;

bool PageTransfer::ready() const { return s_->ready; }

CURL* PageTransfer::handle() const { return s_->easy.get(); }

void PageTransfer::hopDone(CURLcode code) {
  State& s = *s_;
  s.ready = false;
  s.code = code == CURLE_WRITE_ERROR && s.x.head.endedAfterHead() ? CURLE_OK : code;
  curl_easy_setopt(s.easy.get(), CURLOPT_HTTPHEADER, nullptr);
  const Text head = callerHead(s.x.head.head());
  s.cookies->take(s.hop.origin, head);
  if (s.params.onResponseHead && !head.empty()) s.params.onResponseHead(s.hop.url, head.view());
  if (s.code != CURLE_OK || s.params.noRedirect) {
    s.x.settle(true);
    return;
  }
  std::optional<std::string> next = redirectTarget(s.easy.get(), s.x);
  if (!next) {
    s.x.settle(true);
    return;
  }
  s.failure = redirectRefusal(*next, s.redirects);
  if (!s.failure.empty()) {
    s.x.settle(false);  // a redirect not followed gives no body
    return;
  }
  ++s.redirects;
  s.hop = nextHop(s.hop, std::move(*next), s.x.head.status());
  s.startHop();
}

Bytes PageTransfer::finish() {
  State& s = *s_;
  std::string* const error = s.params.error;
  if (!s.early.empty()) {
    if (error) *error = s.early;
    return {};
  }
  if (error) *error = s.reasonWhy();
  const FetchParams& params = s.params;
  if (params.responseHeaders) *params.responseHeaders = callerHead(s.x.head.head());
  Text scratchResponseCookies;
  Text& responseCookies = params.responseCookies ? *params.responseCookies : scratchResponseCookies;
  responseCookies = s.cookies->collected();
  if (params.cookies) static_cast<void>(mergeCookies(*params.cookies, responseCookies));
  return s.buffer.take();
}

bool BodyBuffer::begin(std::string_view, long long length) {
  if (length > 0) body_.reserve(static_cast<std::size_t>(std::min(length, kMaxReserve)));
  return true;
}

bool BodyBuffer::take(std::string_view piece) {
  body_.append(piece);
  return true;
}

void clearCookieStore() {
  if (!curlReady() || !CookieStore::instance().share()) return;
  Easy easy(curl_easy_init());
  if (!easy) return;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, CookieStore::instance().share());
  curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

}  // namespace srcpick
