#include "regex/scan.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include "regex/compile.h"
#include "regex/deadline.h"
#include "regex/required_text.h"

namespace srcpick::regex_internal {
namespace {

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

}  // namespace

struct Scan::Impl {
  Impl(std::u16string_view pattern, bool ignoreCase, bool multiline, const RegexLimits& limits,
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

Scan::Scan(std::u16string_view pattern, bool ignoreCase, bool multiline, const RegexLimits& limits,
           std::int64_t deadlineNs, const RegexScanOptions& hints, RegexBudget* budget)
    : impl_(std::make_unique<Impl>(pattern, ignoreCase, multiline, limits, deadlineNs, hints, budget)) {}

Scan::~Scan() = default;

bool Scan::compiled() const { return impl_->compiled(); }

int Scan::groups() const { return impl_->groups(); }

RegexOutcome Scan::run(std::u16string_view subject, bool mayHoldSurrogates, bool global, OffsetTable& out,
                       int& count) {
  return impl_->run(subject, mayHoldSurrogates, global, out, count);
}

}  // namespace srcpick::regex_internal
