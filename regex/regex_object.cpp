#include "regex/regex_object.h"

#include <pcre2.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "regex/dialect.h"
#include "regex/subject_buffer.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

// Match offsets, kept in blocks of a fixed size: growing never moves what is
// already kept, so the peak is the table and one block rather than twice the
// table, as a doubling vector would need while it copies.
class OffsetTable {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 12;  // entries

  // Whether one more entry needs a new block.
  [[nodiscard]] bool full() const { return size_ % kBlock == 0; }
  void addBlock() { blocks_.push_back(std::make_unique_for_overwrite<int32_t[]>(kBlock)); }
  // Call only when !full() or after addBlock().
  void push(int32_t value) {
    blocks_[size_ / kBlock][size_ % kBlock] = value;
    ++size_;
  }
  [[nodiscard]] int32_t operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  [[nodiscard]] std::size_t size() const { return size_; }
  void clear() {
    std::vector<std::unique_ptr<int32_t[]>>().swap(blocks_);
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<int32_t[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace

// Everything one `create` leaves behind. Immutable once built, so copies
// share it.
struct RegexObject::State {
  // The subject as given, which `position` searches: the caller's Text when
  // it was handed over, else a copy.
  Text subjectTaken;
  regex_internal::SubjectBuffer<char> subjectCopy;
  std::string_view subject;
  // What the engine ran over; matches point into it.
  regex_internal::SubjectBuffer<char16_t> units16;
  std::u16string_view subject16;
  std::u16string pattern16;
  bool ignoreCase = true;
  bool ran = false;  // false: rejected or stopped by a bound, no matches
  RegexOutcome outcome = RegexOutcome::kNone;
  std::string rejection;  // why the pattern was rejected
  int groups = 0;         // capture groups of the pattern
  int count = 0;
  int kept = 0;  // matches whose offsets are kept: count, or at most 1
  // Per kept match, (groups + 1) pairs of UTF-16 offsets: start, end; -1, -1 for
  // a group that took no part.
  OffsetTable offsets;

  [[nodiscard]] std::optional<MatchSpan> span(int matchIndex, int group) const {
    if (matchIndex < 1 || matchIndex > kept || group < 0 || group > groups) return std::nullopt;
    const std::size_t at =
        (static_cast<std::size_t>(matchIndex - 1) * static_cast<std::size_t>(groups + 1) + group) * 2;
    if (offsets[at] < 0) return std::nullopt;
    return MatchSpan{offsets[at], offsets[at + 1] - offsets[at]};
  }
  [[nodiscard]] std::u16string_view units(MatchSpan s) const {
    return subject16.substr(static_cast<std::size_t>(s.offset), static_cast<std::size_t>(s.length));
  }
};

namespace {

// --- PCRE2 handles ---------------------------------------------------------------

struct CodeFree {
  void operator()(pcre2_code* p) const noexcept { pcre2_code_free(p); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* p) const noexcept { pcre2_compile_context_free(p); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* p) const noexcept { pcre2_match_context_free(p); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* p) const noexcept { pcre2_match_data_free(p); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* p) const noexcept { pcre2_jit_stack_free(p); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;
using JitStack = std::unique_ptr<pcre2_jit_stack, JitStackFree>;

PCRE2_SPTR units(std::u16string_view s) { return reinterpret_cast<PCRE2_SPTR>(s.data()); }

// `pattern` is a translation (dialect.h), written for these options: UTF
// without UCP keeps \w \d \s ASCII while caseless matching still folds every
// cased letter; an unset back-reference matches ""; newline LF, since the
// translation writes every line-end rule out, and the conventions that know
// CR LF skip the LF after a start that fails at its CR. Multi-line is set as
// asked though the translation needs it not. Offsets are bounded per call
// (see Scan), hence USE_OFFSET_LIMIT.
Code compile(std::u16string_view pattern, bool ignoreCase, bool multiline, bool autoCallout,
             int* errorCode = nullptr) {
  std::unique_ptr<pcre2_compile_context, CompileContextFree> cc(pcre2_compile_context_create(nullptr));
  if (!cc) return nullptr;
  pcre2_set_newline(cc.get(), PCRE2_NEWLINE_LF);
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_USE_OFFSET_LIMIT;
  if (ignoreCase) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  if (autoCallout) options |= PCRE2_AUTO_CALLOUT;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  Code code(pcre2_compile(units(pattern), pattern.size(), options, &error, &errorOffset, cc.get()));
  if (errorCode) *errorCode = code ? 0 : error;
  return code;
}

// --- time ------------------------------------------------------------------------

// The coarse clock costs a few nanoseconds, little enough to read after every
// match call; its few milliseconds of granularity do not matter against a
// deadline of seconds.
int64_t nowNs() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Deadline {
  int64_t at = 0;
  uint32_t ticks = 0;
  RegexBudget* budget = nullptr;  // shared with other searches, or none
  [[nodiscard]] bool passed() const noexcept {
    return nowNs() >= at ||
           (budget && (budget->struck.load(std::memory_order_relaxed) != RegexOutcome::kNone ||
                       (budget->cancel && budget->cancel->load(std::memory_order_relaxed))));
  }
};

// Returned by the callout when the deadline has passed; PCRE2 gives it back
// from the match call. Outside PCRE2's own error codes.
constexpr int kDeadlineHit = -10000;

int checkDeadline(pcre2_callout_block*, void* data) {
  auto* deadline = static_cast<Deadline*>(data);
  if ((++deadline->ticks & 0x3FF) != 0) return 0;
  return deadline->passed() ? kDeadlineHit : 0;
}

// --- the global scan ---------------------------------------------------------------

// Bounding the time of a scan. PCRE2's match limit counts backtracking steps
// per start position, not per call, so one call over a long subject can run
// for minutes with every position under the limit. Callouts could look at the
// clock, but every callout point costs (auto-callout makes the JIT three to
// four times slower). So the scan runs in two modes:
//  - fast: JIT code without callouts; each call may start matches only within
//    kWindow units (offset limit) and spend at most kFastMatchLimit steps per
//    start position, so one call is bounded (about 0.1 s at worst) and the
//    clock is read between calls;
//  - careful: code compiled with auto-callout, the callout reads the clock
//    every 1024 steps, no step limit. JIT when it runs, else the interpreter.
// A call that hits the fast step limit is run again in careful mode, then the
// scan goes back to fast: one slow start position must not make the rest of a
// long text slow. At worst a window is run twice. A JIT stack overflow (deep
// recursion) moves to the careful interpreter for good, whose memory is
// bounded by the heap limit.
constexpr PCRE2_SIZE kWindow = 1024;
constexpr uint32_t kFastMatchLimit = 50'000;
constexpr std::size_t kJitStackMin = 32u << 10;
constexpr std::size_t kJitStackMax = 4u << 20;

// Text that every match contains, found by a plain search. Under ignoring
// case the ASCII letters fold as PCRE2 folds them (k with the Kelvin sign, s
// with the long s); other letters that may have a case end the text, so the
// text searched is the longest tail of the hint without one.
class RequiredText {
 public:
  RequiredText(bool ignoreCase, std::string_view text936) : ignoreCase_(ignoreCase) {
    std::u16string text = textToUtf16(text936);
    std::size_t from = text.size();
    while (from > 0 && !(ignoreCase && mayHaveCase(text[from - 1]))) --from;
    // A long tail checks no better than its last units and would cost more per hit.
    from = std::max(from, text.size() - std::min<std::size_t>(text.size(), kMaxUnits));
    for (std::size_t i = from; i < text.size(); ++i) text_.push_back(fold(text[i]));
  }

  [[nodiscard]] bool empty() const { return text_.empty(); }

  // Where the text next starts at or after `from`.
  [[nodiscard]] std::optional<std::size_t> find(std::u16string_view subject, std::size_t from) const {
    const std::size_t n = text_.size();
    const char16_t last = text_.back();
    for (std::size_t end = from + n - 1; end < subject.size(); ++end) {
      if (fold(subject[end]) != last) continue;
      const std::size_t start = end + 1 - n;
      std::size_t i = 0;
      while (i + 1 < n && fold(subject[start + i]) == text_[i]) ++i;
      if (i + 1 == n) return start;
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kMaxUnits = 64;

  // Units outside the ranges known to hold no cased letter.
  static bool mayHaveCase(char16_t c) {
    if (c < 0x80) return false;  // ASCII folds below
    const auto in = [c](unsigned lo, unsigned hi) { return c >= lo && c < hi; };
    const bool caseless = (in(0x80, 0xC0) && c != 0xB5) || in(0x2000, 0x2100) || in(0x2190, 0x2460) ||
                          in(0x2500, 0x2C00) || in(0x2E80, 0xA640) || in(0xAC00, 0xD800) ||
                          in(0xE000, 0xFB00) || in(0xFF01, 0xFF21) || in(0xFF3B, 0xFF41) ||
                          in(0xFF5B, 0x10000);
    return !caseless;
  }

  [[nodiscard]] char16_t fold(char16_t c) const {
    if (!ignoreCase_) return c;
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c == 0x212A) return u'k';
    if (c == 0x017F) return u's';
    return c;
  }

  bool ignoreCase_;
  std::u16string text_;  // folded
};

class Scan {
 public:
  Scan(std::u16string_view pattern, bool ignoreCase, bool multiline, const RegexLimits& limits,
       int64_t deadlineNs, const RegexScanOptions& hints, RegexBudget* budget)
      : pattern_(pattern),
        ignoreCase_(ignoreCase),
        multiline_(multiline),
        limits_(limits),
        required_(ignoreCase, hints.required),
        withinLines_(hints.withinLines),
        firstMatchOnly_(hints.firstMatchOnly) {
    deadline_.at = deadlineNs;
    deadline_.budget = budget;
    code_ = compile(pattern, ignoreCase, multiline, false);
    if (!code_) return;
    jit_ = pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
    // An anchored pattern (^ outside multi-line mode, written \A) tries one
    // start position per call, so there is nothing to window.
    uint32_t options = 0;
    pcre2_pattern_info(code_.get(), PCRE2_INFO_ALLOPTIONS, &options);
    anchored_ = (options & PCRE2_ANCHORED) != 0;
  }

  [[nodiscard]] bool compiled() const { return code_ != nullptr; }

  [[nodiscard]] int groups() const {
    uint32_t n = 0;
    pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &n);
    return static_cast<int>(n);
  }

  // Runs the pattern over `subject` and appends the offsets of each match to
  // `out` ((groups + 1) pairs per match; of the first match only with
  // firstMatchOnly). Returns kDone or the bound struck.
  // `mayHoldSurrogates` false: every unit is a character of its own, and
  // PCRE2 need not check the UTF-16.
  RegexOutcome run(std::u16string_view subject, bool mayHoldSurrogates, bool global, OffsetTable& out,
                   int& count) {
    const RegexOutcome outcome = scan(subject, mayHoldSurrogates, global, out, count);
    if (outcome == RegexOutcome::kDone && !shareTable(out)) return RegexOutcome::kMemoryLimit;
    return outcome;
  }

 private:
  enum class Mode { kFast, kCareful, kCarefulInterpreter };

  RegexOutcome scan(std::u16string_view subject, bool mayHoldSurrogates, bool global, OffsetTable& out,
                    int& count) {
    if (!setUp()) return RegexOutcome::kMemoryLimit;
    const std::size_t pairs = static_cast<std::size_t>(groups()) + 1;
    const std::size_t maxEntries = limits_.matchTableBytes / sizeof(int32_t);
    const std::size_t length = subject.size();
    std::size_t pos = 0;
    // Each call without NO_UTF_CHECK makes PCRE2 check the whole subject's
    // UTF-16, so only the first one may, and none when there is nothing to
    // check.
    bool checked = !mayHoldSurrogates;
    for (;;) {
      if (deadline_.passed()) return RegexOutcome::kTimeLimit;
      if (!skipToRequired(subject, pos)) return RegexOutcome::kDone;
      const bool windowed = !anchored_ && length - pos > kWindow;
      const PCRE2_SIZE limit = windowed ? windowEdge(subject, pos + kWindow) : PCRE2_UNSET;
      const int rc = match(subject, pos, limit, checked);
      if (rc == PCRE2_ERROR_MATCHLIMIT && mode_ == Mode::kFast) {
        mode_ = Mode::kCareful;
        continue;
      }
      if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        mode_ = Mode::kCarefulInterpreter;
        continue;
      }
      if (mode_ == Mode::kCareful) mode_ = Mode::kFast;
      if (rc == kDeadlineHit || rc == PCRE2_ERROR_MATCHLIMIT) return RegexOutcome::kTimeLimit;
      if (rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_NOMEMORY) {
        return RegexOutcome::kMemoryLimit;
      }
      if (rc == PCRE2_ERROR_NOMATCH) {
        if (!windowed) return RegexOutcome::kDone;
        pos = limit;  // no match starts in pos..limit; trying limit again is harmless
        checked = true;
        continue;
      }
      if (rc < 0) return RegexOutcome::kRejected;  // e.g. a recursion that could loop forever
      checked = true;
      if (count == INT_MAX) return RegexOutcome::kMemoryLimit;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_.get());
      if (!firstMatchOnly_ || count == 0) {
        if (out.size() + pairs * 2 > maxEntries) return RegexOutcome::kMemoryLimit;
        for (std::size_t i = 0; i < pairs * 2; ++i) {
          if (out.full() && !growTable(out)) return RegexOutcome::kMemoryLimit;
          out.push(ov[i] == PCRE2_UNSET ? -1 : static_cast<int32_t>(ov[i]));
        }
      }
      ++count;
      if (!global) return RegexOutcome::kDone;
      // As the script engines do: after an empty match, move on by one unit
      // (never into the middle of a surrogate pair).
      const PCRE2_SIZE start = ov[0], end = ov[1];
      pos = end > start ? end : end + 1;
      if (pos < length && subject[pos] >= 0xDC00 && subject[pos] <= 0xDFFF) ++pos;
      if (pos > length) return RegexOutcome::kDone;
    }
  }

  // Last start position of a window, which is also where the next window
  // starts. Never between CR and LF, where an uncut scan tries no match (but
  // the JIT would at its offset limit, and every call tries its start
  // offset), nor inside a surrogate pair: one unit earlier instead.
  static PCRE2_SIZE windowEdge(std::u16string_view subject, PCRE2_SIZE next) {
    const char16_t c = subject[next];
    if ((subject[next - 1] == u'\r' && c == u'\n') || (c >= 0xDC00 && c <= 0xDFFF)) --next;
    return next;
  }

  // One more block for the match table; false when the table is over its cap.
  bool growTable(OffsetTable& out) {
    if (!shareTable(out)) return false;
    out.addBlock();
    return true;
  }

  // Adds the entries kept since the last call to the budget's total, when
  // there is a shared budget; false when the total of all parts is over the
  // cap. Called at each new block and at the end, so the parts strike exactly
  // when one table over the whole would.
  bool shareTable(const OffsetTable& out) {
    RegexBudget* budget = deadline_.budget;
    if (!budget) return true;
    const std::size_t bytes = (out.size() - shared_) * sizeof(int32_t);
    shared_ = out.size();
    return budget->tableBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes <= limits_.matchTableBytes;
  }

  // Moves `pos` to the first place where a match may start, judged by the
  // hints: no match starts after the last occurrence of the required text,
  // and with withinLines none starts in a line before the line of its next
  // occurrence. False when no match can start at or after `pos`.
  bool skipToRequired(std::u16string_view subject, std::size_t& pos) {
    if (required_.empty()) return true;
    if (!requiredFound_ || requiredAt_ < pos) {
      const std::optional<std::size_t> at = required_.find(subject, pos);
      if (!at) return false;
      requiredAt_ = *at;
      requiredFound_ = true;
      lineStart_ = pos;
      if (withinLines_) {
        for (std::size_t i = requiredAt_; i > pos; --i) {
          if (subject[i - 1] == u'\n' || subject[i - 1] == u'\r') {
            lineStart_ = i;
            break;
          }
        }
      }
    }
    pos = std::max(pos, lineStart_);
    return true;
  }

  bool setUp() {
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    fast_.reset(pcre2_match_context_create(nullptr));
    careful_.reset(pcre2_match_context_create(nullptr));
    if (!data_ || !fast_ || !careful_) return false;
    const auto heapKiB =
        static_cast<uint32_t>(std::min<std::size_t>(limits_.backtrackBytes >> 10, UINT32_MAX));
    for (pcre2_match_context* mc : {fast_.get(), careful_.get()}) pcre2_set_heap_limit(mc, heapKiB);
    pcre2_set_match_limit(fast_.get(), kFastMatchLimit);
    pcre2_set_match_limit(careful_.get(), UINT32_MAX);
    pcre2_set_callout(careful_.get(), checkDeadline, &deadline_);
    if (jit_) {
      stack_.reset(pcre2_jit_stack_create(kJitStackMin, kJitStackMax, nullptr));
      if (!stack_) return false;
      for (pcre2_match_context* mc : {fast_.get(), careful_.get()}) {
        pcre2_jit_stack_assign(mc, nullptr, stack_.get());
      }
    }
    return true;
  }

  // One match call from `pos`, starting no match after `limit`.
  int match(std::u16string_view subject, PCRE2_SIZE pos, PCRE2_SIZE limit, bool checked) {
    const uint32_t noCheck = checked ? PCRE2_NO_UTF_CHECK : 0;
    if (mode_ == Mode::kFast) {
      pcre2_set_offset_limit(fast_.get(), limit);
      // The JIT entry point skips the argument and UTF checks; the first call
      // goes through pcre2_match so the subject is checked once.
      if (jit_ && checked) {
        return pcre2_jit_match(code_.get(), units(subject), subject.size(), pos, 0, data_.get(), fast_.get());
      }
      return pcre2_match(code_.get(), units(subject), subject.size(), pos, noCheck, data_.get(), fast_.get());
    }
    if (!careful_code_) {
      careful_code_ = compile(pattern_, ignoreCase_, multiline_, true);
      if (!careful_code_) return PCRE2_ERROR_NOMEMORY;
      carefulJit_ = jit_ && pcre2_jit_compile(careful_code_.get(), PCRE2_JIT_COMPLETE) == 0;
    }
    pcre2_set_offset_limit(careful_.get(), limit);
    const uint32_t engine = mode_ == Mode::kCarefulInterpreter || !carefulJit_ ? PCRE2_NO_JIT : 0;
    return pcre2_match(careful_code_.get(), units(subject), subject.size(), pos, noCheck | engine,
                       data_.get(), careful_.get());
  }

  std::u16string_view pattern_;
  bool ignoreCase_, multiline_;
  RegexLimits limits_;
  RequiredText required_;
  bool withinLines_, firstMatchOnly_;
  bool requiredFound_ = false;
  std::size_t requiredAt_ = 0, lineStart_ = 0;
  std::size_t shared_ = 0;  // entries of the table already added to the budget's total
  Deadline deadline_;
  Code code_, careful_code_;
  bool jit_ = false, carefulJit_ = false, anchored_ = false;
  Mode mode_ = Mode::kFast;
  MatchData data_;
  MatchContext fast_, careful_;
  JitStack stack_;
};

// --- replacement ---------------------------------------------------------------------

constexpr std::size_t kMaxReplaceUnits = std::size_t{1} << 28;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Walks `replacement` for one match, handing each piece to `emit`: literal
// runs of the replacement, and views into the subject for $&, $`, $' and
// groups. `span(g)` gives group g of the match (0: the whole match).
template <class Span, class Emit>
void expand(std::u16string_view replacement, std::u16string_view subject, int groups, Span&& span,
            Emit&& emit) {
  const MatchSpan whole = *span(0);
  const auto units = [&](MatchSpan s) {
    return subject.substr(static_cast<std::size_t>(s.offset), static_cast<std::size_t>(s.length));
  };
  std::size_t literal = 0;  // start of the pending literal run
  for (std::size_t i = 0; i + 1 < replacement.size(); ++i) {
    if (replacement[i] != u'$') continue;
    const char16_t c = replacement[i + 1];
    std::size_t used = 0;  // units after the '$' that form the reference
    if (c == u'$') {
      emit(replacement.substr(literal, i + 1 - literal));  // up to and with one '$'
      used = 1;
    } else if (c == u'&' || c == u'`' || c == u'\'') {
      emit(replacement.substr(literal, i - literal));
      if (c == u'&') emit(units(whole));
      if (c == u'`') emit(subject.substr(0, static_cast<std::size_t>(whole.offset)));
      if (c == u'\'') emit(subject.substr(static_cast<std::size_t>(whole.offset + whole.length)));
      used = 1;
    } else if (isDigit(c)) {
      const int one = c - u'0';
      const bool two = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
      const int both = two ? one * 10 + (replacement[i + 2] - u'0') : 0;
      if (two && both >= 1 && both <= groups) {
        used = 2;
      } else if (one >= 1 && one <= groups) {
        used = 1;
      }
      if (used != 0) {
        emit(replacement.substr(literal, i - literal));
        if (auto g = span(used == 2 ? both : one)) emit(units(*g));  // unset group: ""
      }
    }
    if (used != 0) {
      i += used;
      literal = i + 1;
    }
  }
  emit(replacement.substr(literal));
}

}  // namespace

// --- RegexObject -----------------------------------------------------------------------

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(RegexObject&&) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&&) noexcept = default;

bool RegexObject::create(std::string_view pattern, std::string_view subject,
                         std::optional<bool> caseSensitive, std::optional<bool> multiline,
                         std::optional<bool> global, std::optional<bool> replaceQuoteMarker) {
  state_.reset();  // release the previous results before building new ones
  auto st = std::make_shared<State>();
  st->subjectCopy = regex_internal::copyText(subject);
  st->subject = st->subjectCopy.view();
  return run(pattern, std::move(st), caseSensitive, multiline, global, replaceQuoteMarker);
}

bool RegexObject::createTaking(std::string_view pattern, Text&& subject, std::optional<bool> caseSensitive,
                               std::optional<bool> multiline, std::optional<bool> global,
                               std::optional<bool> replaceQuoteMarker) {
  state_.reset();
  auto st = std::make_shared<State>();
  st->subjectTaken = std::move(subject);
  st->subject = st->subjectTaken.view();
  return run(pattern, std::move(st), caseSensitive, multiline, global, replaceQuoteMarker);
}

bool RegexObject::run(std::string_view pattern, std::shared_ptr<State> st, std::optional<bool> caseSensitive,
                      std::optional<bool> multiline, std::optional<bool> global,
                      std::optional<bool> replaceQuoteMarker) {
  const int64_t deadline = budget_ ? std::chrono::nanoseconds(budget_->deadline.time_since_epoch()).count()
                                   : nowNs() + std::chrono::nanoseconds(limits_.time).count();
  destroyed_ = false;
  st->ignoreCase = !caseSensitive.value_or(false);
  const bool isMultiline = multiline.value_or(true);
  const bool isGlobal = global.value_or(true);
  const Text patternText =
      replaceQuoteMarker.value_or(false) ? srcpick::replaceQuoteMarker(pattern) : Text(pattern);
  st->pattern16 = textToUtf16(patternText);
  // PCRE2 gets the translation; getPattern gives the pattern as written.
  const std::optional<std::u16string> translated =
      regex_internal::translatePattern(st->pattern16, isMultiline, &st->rejection);

  RegexOutcome outcome = RegexOutcome::kRejected;
  if (st->subject.size() > static_cast<std::size_t>(INT32_MAX)) {
    outcome = RegexOutcome::kMemoryLimit;  // offsets and positions are 32-bit
  } else if (!translated) {
    outcome = RegexOutcome::kRejected;
  } else if (Scan scan(*translated, st->ignoreCase, isMultiline, limits_, deadline, scanOptions_,
                       budget_.get());
             scan.compiled()) {
    regex_internal::WideSubject wide = regex_internal::toUtf16(st->subject);
    st->units16 = std::move(wide.units);
    st->subject16 = st->units16.view();
    st->groups = scan.groups();
    outcome = scan.run(st->subject16, wide.hasSurrogates, isGlobal, st->offsets, st->count);
    if (outcome == RegexOutcome::kRejected) st->rejection = "the engine refused to run the pattern";
  } else {
    st->rejection = "the pattern is too large for the engine";
  }
  if (budget_ && (outcome == RegexOutcome::kTimeLimit || outcome == RegexOutcome::kMemoryLimit)) {
    // The first to strike names the bound; the others were stopped by it.
    RegexOutcome none = RegexOutcome::kNone;
    budget_->struck.compare_exchange_strong(none, outcome);
  }
  st->kept = std::min(st->count, scanOptions_.firstMatchOnly ? 1 : st->count);
  st->outcome = outcome;
  st->ran = outcome == RegexOutcome::kDone;
  if (!st->ran) {
    // A rejected pattern and a struck bound look the same: no matches.
    st->count = 0;
    st->kept = 0;
    st->groups = 0;
    st->offsets.clear();
    st->units16 = {};
    st->subject16 = {};
  }
  state_ = std::move(st);
  return state_->ran;
}

void RegexObject::noop() {}

Text RegexObject::getPattern() const { return state_ ? utf16ToText(state_->pattern16) : Text(); }

Text RegexObject::replace(std::optional<std::string_view> replacement) const {
  if (!state_ || !state_->ran) return {};
  const State& st = *state_;
  const std::u16string with = textToUtf16(replacement.value_or(std::string_view()));
  const auto expandMatch = [&](int m, auto&& emit) {
    expand(
        with, st.subject16, st.groups, [&](int g) { return st.span(m, g); }, emit);
  };
  // Measure first: "$`" and "$'" repeat the subject once per match, and a
  // result that large is refused rather than built.
  const std::size_t cap = std::max(kMaxReplaceUnits, st.subject16.size());
  std::size_t total = st.subject16.size();
  for (int m = 1; m <= st.kept && total <= cap; ++m) {
    total -= static_cast<std::size_t>(st.span(m, 0)->length);
    expandMatch(m, [&](std::u16string_view piece) { total += piece.size(); });
  }
  if (total > cap) return {};
  std::u16string out;
  out.reserve(total);
  std::size_t done = 0;
  for (int m = 1; m <= st.kept; ++m) {
    const MatchSpan s = *st.span(m, 0);
    out.append(st.subject16.substr(done, static_cast<std::size_t>(s.offset) - done));
    expandMatch(m, [&](std::u16string_view piece) { out.append(piece); });
    done = static_cast<std::size_t>(s.offset + s.length);
  }
  out.append(st.subject16.substr(done));
  return utf16ToText(out);
}

std::string_view RegexObject::subjectText() const { return state_ ? state_->subject : std::string_view(); }

int RegexObject::matchCount() const { return state_ ? state_->count : 0; }

int RegexObject::positionOf(std::string_view found, int firstIndex) const {
  // The subject's text form: "0" before any create (the engine's subject is
  // then the number 0), "" after destroy.
  std::string_view subject = destroyed_ ? "" : "0";
  if (state_) subject = state_->subject;
  const bool ignoreCase = state_ && state_->ignoreCase;
  return findText(subject, found, firstIndex, ignoreCase) - 1;
}

Text RegexObject::matchText(int matchIndex, int* position) const {
  std::optional<MatchSpan> span = state_ ? state_->span(matchIndex, 0) : std::nullopt;
  Text text = span ? utf16ToText(state_->units(*span)) : Text();
  if (position) *position = positionOf(text, span ? span->offset : 0);
  return text;
}

Text RegexObject::subMatchText(int matchIndex, int subMatchIndex, int* position) const {
  const std::optional<MatchSpan> whole = state_ ? state_->span(matchIndex, 0) : std::nullopt;
  const std::optional<MatchSpan> span =
      whole && subMatchIndex >= 1 ? state_->span(matchIndex, subMatchIndex) : std::nullopt;
  Text text = span ? utf16ToText(state_->units(*span)) : Text();
  if (position) *position = positionOf(text, whole ? whole->offset : 0);
  return text;
}

int RegexObject::subMatchCount() const { return state_ && state_->count > 0 ? state_->groups : 0; }

std::optional<MatchSpan> RegexObject::matchSpan(int matchIndex, int subMatchIndex) const {
  return state_ ? state_->span(matchIndex, subMatchIndex) : std::nullopt;
}

RegexOutcome RegexObject::outcome() const { return state_ ? state_->outcome : RegexOutcome::kNone; }

const std::string& RegexObject::rejection() const {
  static const std::string none;
  return state_ ? state_->rejection : none;
}

void RegexObject::setLimits(const RegexLimits& limits) { limits_ = limits; }

RegexLimits RegexObject::limits() const { return limits_; }

void RegexObject::shareBudget(std::shared_ptr<RegexBudget> budget) { budget_ = std::move(budget); }

void RegexObject::setScanOptions(const RegexScanOptions& options) { scanOptions_ = options; }

void RegexObject::destroy() {
  state_.reset();
  destroyed_ = true;
}

RegexObject RegexObject::copy() const {
  RegexObject other;
  other.state_ = state_;
  other.limits_ = limits_;
  other.scanOptions_ = scanOptions_;
  other.budget_ = budget_;
  other.destroyed_ = destroyed_;
  return other;
}

namespace regex_internal {

int engineCompileError(std::u16string_view translated, bool ignoreCase, bool multiline) {
  int error = 0;
  compile(translated, ignoreCase, multiline, false, &error);
  return error;
}

}  // namespace regex_internal

}  // namespace srcpick
