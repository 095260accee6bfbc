#include "extract/extract.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

// The sentence around the count, as the window has always worded it.
const Text& sentenceStart() {
  static const Text text = utf8ToGbk("你获取的匹配文本数量为");
  return text;
}

const Text& sentenceEnd() {
  static const Text text = utf8ToGbk("个。谢谢你的使用！");
  return text;
}

// Bytes taken by the 936 character at `p`, as the conversion to UTF-16 read it.
std::size_t characterWidth(std::string_view text, std::size_t p) {
  return isCodePageLead(static_cast<unsigned char>(text[p])) && p + 1 < text.size() ? 2 : 1;
}

// `source` cut after line feeds into pieces of about `size` bytes (the last
// may be shorter, a long line makes one longer).
std::vector<std::string_view> lineAlignedPieces(std::string_view source, std::size_t size) {
  std::vector<std::string_view> pieces;
  while (source.size() > size) {
    const std::size_t lineFeed = source.find('\n', size == 0 ? 0 : size - 1);
    if (lineFeed == std::string_view::npos || lineFeed + 1 == source.size()) break;
    pieces.push_back(source.substr(0, lineFeed + 1));
    source.remove_prefix(lineFeed + 1);
  }
  pieces.push_back(source);
  return pieces;
}

bool isPlainAscii(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" !\"#%&',-/:;<=>@_`~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isPlainText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isCodePageLead(c)) {
      ++i;  // a two-byte character: a literal, whatever its trail byte
    } else if (c < 0x80 && !isPlainAscii(c)) {
      return false;
    }
  }
  return true;
}

// Runs `job(i)` for i in [0, count) on up to `threads` threads; the first
// exception stops the rest and is thrown again here.
void runOnThreads(std::size_t count, int threads, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto work = [&] {
    try {
      for (std::size_t i; !failed && (i = next++) < count;) job(i);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t helperCount =
      std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1))) - 1;
  for (std::size_t i = 0; i < helperCount; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

// An ASCII text sought with ASCII case ignored, as the pattern's plain
// markers match.
class AsciiText {
 public:
  explicit AsciiText(std::string_view text) : folded_(text.size(), '\0') {
    for (std::size_t i = 0; i < text.size(); ++i) folded_[i] = fold(text[i]);
  }
  [[nodiscard]] std::size_t size() const { return folded_.size(); }

  // Where the text next starts in `hay` at or after `from`; npos when not.
  // Sixteen bytes a step look for its first and last byte together, then a
  // hit is checked whole.
  [[nodiscard]] std::size_t find(std::string_view hay, std::size_t from) const {
    const std::size_t n = folded_.size();
    if (n == 0) return from <= hay.size() ? from : std::string_view::npos;
    if (hay.size() < n || from > hay.size() - n) return std::string_view::npos;
    const std::size_t lastStart = hay.size() - n;
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(folded_[0]), last = _mm_set1_epi8(folded_[n - 1]);
    const __m128i firstCase = _mm_set1_epi8(isLetter(folded_[0]) ? 0x20 : 0);
    const __m128i lastCase = _mm_set1_epi8(isLetter(folded_[n - 1]) ? 0x20 : 0);
    for (; i + 16 <= lastStart + 1; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i + n - 1));
      auto mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstCase), first),
                                          _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), last))));
      while (mask != 0) {
        const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
        if (matchesAt(hay, i + bit)) return i + bit;
        mask &= mask - 1;
      }
    }
#endif
    for (; i <= lastStart; ++i) {
      if (matchesAt(hay, i)) return i;
    }
    return std::string_view::npos;
  }

 private:
  static bool isLetter(char c) { return c >= 'a' && c <= 'z'; }
  static char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
  [[nodiscard]] bool matchesAt(std::string_view hay, std::size_t at) const {
    for (std::size_t k = 0; k < folded_.size(); ++k) {
      if (fold(hay[at + k]) != folded_[k]) return false;
    }
    return true;
  }

  std::string folded_;
};

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The first position at or after `from` that `find` gives, remembered: the
// queries come with rising starts, so each byte is searched about once.
template <class Find>
class NextHit {
 public:
  explicit NextHit(Find find) : find_(std::move(find)) {}
  std::size_t at(std::size_t from) {
    if (!known_ || (hit_ != std::string_view::npos && hit_ < from)) {
      hit_ = find_(from);
      known_ = true;
    }
    return hit_;
  }

 private:
  Find find_;
  std::size_t hit_ = 0;
  bool known_ = false;
};

// BEFORE.*?AFTER with plain ASCII markers over UTF-8 text, without the
// regular expression and without converting the text: an ASCII byte in UTF-8
// is always a character of its own, and it stays that character in 936
// (invalid UTF-8 becomes U+FFFD, then '?', but never takes an ASCII byte with
// it), so the matches are where the pattern finds them in the 936 text.
// From each BEFORE the nearest AFTER ends the match if no CR or LF comes
// first; otherwise no later start on that line can match either.
struct LiteralMatches {
  int count = 0;
  std::string_view first;  // the first match, in the UTF-8 text
};

// `found(start, end)` is called for each match, in order.
template <class Found>
LiteralMatches findLiteral(std::string_view text, const AsciiText& before, const AsciiText& after,
                           Found&& found) {
  LiteralMatches matches;
  const auto breakAt = [text](std::size_t from) {
    const void* lf = std::memchr(text.data() + from, '\n', text.size() - from);
    const std::size_t end =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    const void* cr = std::memchr(text.data() + from, '\r', end - from);
    if (cr) return static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
    return lf ? end : std::string_view::npos;
  };
  NextHit lineEnd(breakAt);
  NextHit afterText([&](std::size_t from) { return after.find(text, from); });
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t start = before.find(text, pos);
    if (start == std::string_view::npos) break;
    const std::size_t body = start + before.size();
    const std::size_t end = lineEnd.at(body);
    const std::size_t hit = afterText.at(body);
    if (hit != std::string_view::npos && hit < end) {
      if (matches.count == INT_MAX) break;
      if (matches.count == 0) matches.first = text.substr(start, hit + after.size() - start);
      ++matches.count;
      pos = hit + after.size();
      found(start, pos);
    } else if (end == std::string_view::npos) {
      break;
    } else {
      pos = end + 1;
    }
  }
  return matches;
}

}  // namespace

RegexLimits sourceLimits(std::size_t bytes) {
  RegexLimits limits;
  const auto megabytes = static_cast<long long>(bytes >> 20);
  limits.time += std::chrono::milliseconds(250) * megabytes;
  limits.matchTableBytes = std::max(limits.matchTableBytes, bytes * 16);
  return limits;
}

Text extractPattern(std::string_view before, std::string_view after) {
  return concatText({before, ".*?", after});
}

Text countSentence(int count) { return concatText({sentenceStart(), intToText(count), sentenceEnd()}); }

ExtractResult runExtract(RegexObject& regex, std::string_view before, std::string_view after, Text&& subject,
                         bool keepEveryMatch) {
  RegexScanOptions scan;
  scan.firstMatchOnly = !keepEveryMatch;
  if (isLineLocal(before, after)) {
    // Plain text matches only as itself, and nothing of it spans a line.
    scan.withinLines = true;
    scan.required = replaceQuoteMarker(after.empty() ? before : after).view();
  }
  regex.setScanOptions(scan);
  // The result of create is not needed: a rejected pattern leaves no match.
  (void)regex.createTaking(extractPattern(before, after), std::move(subject), kExtractOptions);
  regex.setScanOptions({});
  ExtractResult result;
  result.firstMatch = regex.matchText(1);
  result.count = regex.matchCount();
  result.countSentence = countSentence(result.count);
  return result;
}

void forEachMatch(const RegexObject& regex, std::string_view subject,
                  const std::function<void(const Text& text, std::int64_t offset)>& visit) {
  const int count = regex.matchCount();
  std::size_t byte = 0;
  std::int64_t unit = 0;  // the UTF-16 unit that starts at `byte`
  for (int i = 1; i <= count; ++i) {
    const Text text = regex.matchText(i);
    const std::optional<MatchSpan> span = regex.matchSpan(i);
    if (!span) break;  // only the first match was kept
    // Matches come in subject order and do not overlap, so the walk only
    // ever moves forward.
    while (span && unit < span->offset && byte < subject.size()) {
      byte += characterWidth(subject, byte);
      ++unit;
    }
    if (span && unit == span->offset && subject.substr(byte, text.size()) == text.view()) {
      visit(text, static_cast<std::int64_t>(byte));
    } else {
      int position = -2;
      (void)regex.matchText(i, &position);
      visit(text, position);
    }
  }
}

bool isLineLocal(std::string_view before, std::string_view after) {
  // Both empty, the pattern matches "" at the end of one part and again at
  // the start of the next.
  return (!before.empty() || !after.empty()) && isPlainText(before) && isPlainText(after);
}

struct SourceExtraction::Part {
  std::string_view source;
  RegexObject regex;  // with the matches and the 936 text, while kept
  // Matches found without the regex, when kept: 936 text and byte offset.
  std::vector<std::pair<Text, std::int64_t>> literal;
  ExtractResult result;
  RegexOutcome outcome = RegexOutcome::kNone;
  std::string rejection;
  std::size_t bytes = 0;  // of this part's 936 text
  std::int64_t base = 0;  // where that text starts in the whole
};

SourceExtraction::SourceExtraction(std::string_view before, std::string_view after, std::string_view source,
                                   const Options& options) {
  split(source, isLineLocal(before, after), options.partSize);
  run(before, after, options);
  merge();
}

void SourceExtraction::split(std::string_view source, bool lineLocal, std::size_t partSize) {
  const std::string_view text = untilZeroByte(source);
  if (text.size() < source.size()) zeroByte_ = text.size();
  std::vector<std::string_view> pieces{text};
  if (text.size() > partSize && lineLocal) pieces = lineAlignedPieces(text, partSize);
  for (std::string_view piece : pieces) {
    parts_.push_back(std::make_unique<Part>());
    parts_.back()->source = piece;
  }
}

void SourceExtraction::run(std::string_view before, std::string_view after, const Options& options) {
  std::size_t total = 0;
  for (const auto& part : parts_) total += part->source.size();
  const RegexLimits limits = options.limits ? options.limits(total) : RegexLimits{};
  budget_ = std::make_shared<RegexBudget>(std::chrono::steady_clock::now() + limits.time);
  budget_->cancel = cancel_ = options.cancel;
  const auto stopped = [this] { return this->stopped(); };
  const bool streaming = static_cast<bool>(options.onMatch);
  const bool keep = options.keepMatches || streaming;
  // Plain ASCII markers need no regular expression to be counted.
  std::optional<std::pair<AsciiText, AsciiText>> literal;
  if (isLineLocal(before, after)) {
    const Text plainBefore = replaceQuoteMarker(before), plainAfter = replaceQuoteMarker(after);
    if (isAscii(plainBefore.view()) && isAscii(plainAfter.view())) {
      literal.emplace(AsciiText(plainBefore.view()), AsciiText(plainAfter.view()));
    }
  }

  const auto runLiteral = [this](Part& part, const AsciiText& head, const AsciiText& tail, bool keepText,
                                 std::size_t tableCap) {
    // Kept matches need their 936 text and offset: the text between them is
    // converted piece by piece. Every cut lies next to an ASCII byte, where
    // the conversion of the whole would cut too.
    std::size_t done = 0, bytes = 0;
    const LiteralMatches found =
        findLiteral(part.source, head, tail, [&](std::size_t start, std::size_t end) {
          if (!keepText) return;
          bytes += utf8ToGbk(part.source.substr(done, start - done)).size();
          Text text = utf8ToGbk(part.source.substr(start, end - start));
          const std::size_t size = text.size();
          part.literal.push_back({std::move(text), static_cast<std::int64_t>(bytes)});
          bytes += size;
          done = end;
        });
    part.result.firstMatch = utf8ToGbk(found.first);
    part.result.count = found.count;
    part.result.countSentence = countSentence(found.count);
    part.outcome = RegexOutcome::kDone;
    if (!keepText) return;
    part.bytes = bytes + utf8ToGbk(part.source.substr(done)).size();
    // The match table the pattern would keep: one pair of 32-bit offsets a match.
    const std::size_t table = static_cast<std::size_t>(found.count) * 2 * sizeof(std::int32_t);
    if (budget_->tableBytes.fetch_add(table) + table > tableCap) {
      RegexOutcome none = RegexOutcome::kNone;
      budget_->struck.compare_exchange_strong(none, RegexOutcome::kMemoryLimit);
      part.outcome = RegexOutcome::kMemoryLimit;
      part.result = {};
      part.literal.clear();
    }
  };

  // Streaming: parts are handed over in order, so a part is not begun while
  // more than a few before it wait; memory stays that of those few.
  const std::size_t ahead = 2 * static_cast<std::size_t>(std::max(options.threads, 1)) + 2;
  std::mutex lock;
  std::condition_variable turn;
  std::size_t emitted = 0;
  std::vector<char> done(parts_.size(), 0);
  bool abandoned = false;  // a part failed: nobody waits for the order any more

  runOnThreads(parts_.size(), options.threads, [&](std::size_t i) {
    Part& part = *parts_[i];
    if (streaming) {
      std::unique_lock<std::mutex> hold(lock);
      turn.wait(hold, [&] { return i < emitted + ahead || abandoned || stopped(); });
    }
    try {
      if (stopped()) {
        part.outcome = budget_->struck.load();  // another part struck a bound first
      } else if (literal && !options.sourceIs936) {
        runLiteral(part, literal->first, literal->second, keep, limits.matchTableBytes);
      } else {
        Text subject = options.sourceIs936 ? Text(part.source) : utf8ToGbk(part.source);
        part.bytes = subject.size();
        part.regex.setLimits(limits);
        part.regex.shareBudget(budget_);
        part.result = runExtract(part.regex, before, after, std::move(subject), keep);
        part.outcome = part.regex.outcome();
        part.rejection = part.regex.rejection();
        if (!keep) part.regex.destroy();  // the next part reuses the memory
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock);
      abandoned = true;
      turn.notify_all();
      throw;
    }
    if (!streaming) return;
    const std::lock_guard<std::mutex> hold(lock);
    done[i] = 1;
    for (; emitted < parts_.size() && done[emitted]; ++emitted) {
      if (!stopped()) handOver(*parts_[emitted], options);
      parts_[emitted]->regex.destroy();
      std::vector<std::pair<Text, std::int64_t>>().swap(parts_[emitted]->literal);
    }
    turn.notify_all();
  });
}

void SourceExtraction::visitPart(const Part& part, std::int64_t base,
                                 const std::function<void(const Text& text, std::int64_t offset)>& visit) {
  for (const auto& [text, offset] : part.literal) visit(text, base + offset);
  srcpick::forEachMatch(part.regex, part.regex.subjectText(), [&](const Text& text, std::int64_t offset) {
    visit(text, offset < 0 ? offset : base + offset);
  });
}

void SourceExtraction::handOver(Part& part, const Options& options) {
  visitPart(part, emittedBytes_, options.onMatch);
  emittedBytes_ += static_cast<std::int64_t>(part.bytes);
}

void SourceExtraction::merge() {
  outcome_ = RegexOutcome::kDone;
  std::int64_t base = 0;
  for (const auto& part : parts_) {
    if (part->outcome != RegexOutcome::kDone && outcome_ == RegexOutcome::kDone) {
      outcome_ = part->outcome;
      rejection_ = part->rejection;
    }
    part->base = base;
    base += static_cast<std::int64_t>(part->bytes);
  }
  // The part that struck first names the bound; the others only stopped.
  if (const RegexOutcome struck = budget_->struck.load(); struck != RegexOutcome::kNone) outcome_ = struck;
  if (parts_.size() == 1) {
    result_ = parts_[0]->result;
    return;
  }
  // A part that was rejected or stopped leaves the whole without a match, as
  // one `create` over the whole would.
  if (outcome_ == RegexOutcome::kDone) {
    for (const auto& part : parts_) {
      if (result_.count == 0) result_.firstMatch = part->result.firstMatch;
      result_.count += part->result.count;
    }
  }
  result_.countSentence = countSentence(result_.count);
}

bool SourceExtraction::stopped() {
  if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
    RegexOutcome none = RegexOutcome::kNone;
    budget_->struck.compare_exchange_strong(none, RegexOutcome::kTimeLimit);
  }
  return budget_->struck.load() != RegexOutcome::kNone;
}

SourceExtraction::~SourceExtraction() = default;

void SourceExtraction::forEachMatch(
    const std::function<void(const Text& text, std::int64_t offset)>& visit) const {
  if (parts_.size() > 1 && outcome_ != RegexOutcome::kDone) return;
  for (const auto& part : parts_) visitPart(*part, part->base, visit);
}

}  // namespace srcpick
