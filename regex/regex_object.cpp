/*
 * Builds and reads RegexObject's results, which live in one shared State that run() fills and then
 * never changes. Both create variants reset the old state, put the subject into a fresh State
 * (copied or moved), and hand it to run(). run() translates the pattern, compiles and scans it
 * through Scan, and stores the State even when the run fails, so the pattern, outcome and
 * rejection can still be read. The readers work only through state_ and return empty values while
 * it is null.
 */
#include "regex/regex_object.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "regex/deadline.h"
#include "regex/dialect.h"
#include "regex/scan.h"
#include "regex/state.h"
#include "regex/subject_buffer.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {

using regex_internal::nowNs;
using regex_internal::Scan;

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
  // The State owns the subject, so subject stays a valid view for as long as any copy shares this
  // State.
  st->subjectTaken = std::move(subject);
  st->subject = st->subjectTaken.view();
  return run(pattern, std::move(st), caseSensitive, multiline, global, replaceQuoteMarker);
}

bool RegexObject::run(std::string_view pattern, std::shared_ptr<State> st, std::optional<bool> caseSensitive,
                      std::optional<bool> multiline, std::optional<bool> global,
                      std::optional<bool> replaceQuoteMarker) {
  // With a shared budget every object stops at the budget's common deadline; otherwise each create
  // gets its own window from now.
  const int64_t deadline = budget_ ? std::chrono::nanoseconds(budget_->deadline.time_since_epoch()).count()
                                   : nowNs() + std::chrono::nanoseconds(limits_.time).count();
  // destroyed_ matters only while state_ is null, and run always sets state_, so a new create
  // brings back the normal reading.
  destroyed_ = false;
  // Leaving caseSensitive out gives false, so case is ignored by default.
  st->ignoreCase = !caseSensitive.value_or(false);
  const bool isMultiline = multiline.value_or(true);
  const bool isGlobal = global.value_or(true);
  const Text patternText =
      replaceQuoteMarker.value_or(false) ? srcpick::replaceQuoteMarker(pattern) : Text(pattern);
  // pattern16 keeps the pattern as written (after quote-marker replacement), which is what
  // getPattern reads back, not the translation.
  st->pattern16 = textToUtf16(patternText);
  // PCRE2 gets the translation; getPattern gives the pattern as written.
  regex_internal::TranslationNotes notes;
  const std::optional<std::u16string> translated =
      regex_internal::translatePattern(st->pattern16, isMultiline, &notes);
  st->rejection = std::move(notes.reason);

  RegexOutcome outcome = RegexOutcome::kRejected;
  if (st->subject.size() > static_cast<std::size_t>(INT32_MAX)) {
    outcome = RegexOutcome::kMemoryLimit;  // offsets and positions are 32-bit
  } else if (!translated) {
    outcome = RegexOutcome::kRejected;
  } else if (Scan scan(*translated, st->ignoreCase, isMultiline, limits_, deadline, scanOptions_,
                       budget_.get());
             scan.compiled()) {
    // The subject is converted only once the pattern has compiled; units16 owns the UTF-16 units
    // and subject16 is a view into them.
    regex_internal::WideSubject wide = regex_internal::toUtf16(st->subject);
    st->units16 = std::move(wide.units);
    st->subject16 = st->units16.view();
    st->groups = scan.groups();
    // hasSurrogates tells the scan whether PCRE2 must check the UTF-16 at all.
    outcome = scan.run(st->subject16, wide.hasSurrogates, isGlobal, st->offsets, st->count);
    if (outcome == RegexOutcome::kRejected) st->rejection = "the engine refused to run the pattern";
  } else {
    st->rejection = "the pattern is too large for the engine";
  }
  if (budget_ && (outcome == RegexOutcome::kTimeLimit || outcome == RegexOutcome::kMemoryLimit)) {
    // The first to strike names the bound; the others were stopped by it.
    RegexOutcome none = RegexOutcome::kNone;
    // compare_exchange stores the outcome only while struck is still kNone, so later strikes leave
    // the first one in place.
    budget_->struck.compare_exchange_strong(none, outcome);
  }
  // With firstMatchOnly, 5 matches give kept 1 and 0 matches give kept 0; otherwise kept equals
  // count.
  st->kept = std::min(st->count, scanOptions_.firstMatchOnly ? 1 : st->count);
  st->outcome = outcome;
  st->ran = outcome == RegexOutcome::kDone;
  if (!st->ran) {
    // A rejected pattern and a struck bound look the same: no matches.
    st->count = 0;
    st->kept = 0;
    st->groups = 0;
    // Clearing the table and the UTF-16 copy frees their memory, so a failed run holds only the
    // subject and the pattern.
    st->offsets.clear();
    st->units16 = {};
    st->subject16 = {};
  }
  // The State is kept on failure as well, so outcome, rejection and getPattern describe the create
  // that failed.
  state_ = std::move(st);
  return state_->ran;
}

void RegexObject::noop() {}

Text RegexObject::getPattern() const { return state_ ? utf16ToText(state_->pattern16) : Text(); }

std::string_view RegexObject::subjectText() const { return state_ ? state_->subject : std::string_view(); }

int RegexObject::matchCount() const { return state_ ? state_->count : 0; }

int RegexObject::positionOf(std::string_view found, int firstIndex) const {
  // The subject's text form: "0" before any create (the engine's subject is
  // then the number 0), "" after destroy.
  std::string_view subject = destroyed_ ? "" : "0";
  if (state_) subject = state_->subject;
  const bool ignoreCase = state_ && state_->ignoreCase;
  // findText's 1-based result is shifted to the 0-based position matchText documents.
  return findText(subject, found, firstIndex, ignoreCase) - 1;
}

Text RegexObject::matchText(int matchIndex, int* position) const {
  std::optional<MatchSpan> span = state_ ? state_->span(matchIndex, 0) : std::nullopt;
  // An index outside 1..kept gives no span, so the text is empty and the position search looks for
  // "" from 0.
  Text text = span ? utf16ToText(state_->units(*span)) : Text();
  if (position) *position = positionOf(text, span ? span->offset : 0);
  return text;
}

Text RegexObject::subMatchText(int matchIndex, int subMatchIndex, int* position) const {
  const std::optional<MatchSpan> whole = state_ ? state_->span(matchIndex, 0) : std::nullopt;
  // Group 0 is not taken here, so subMatchText(m, 0) gives ""; the whole match is needed only for
  // its offset.
  const std::optional<MatchSpan> span =
      whole && subMatchIndex >= 1 ? state_->span(matchIndex, subMatchIndex) : std::nullopt;
  Text text = span ? utf16ToText(state_->units(*span)) : Text();
  if (position) *position = positionOf(text, whole ? whole->offset : 0);
  return text;
}

// State::groups is already 0 after a failed run; the count check also gives 0 for a run that found
// no match.
int RegexObject::subMatchCount() const { return state_ && state_->count > 0 ? state_->groups : 0; }

std::optional<MatchSpan> RegexObject::matchSpan(int matchIndex, int subMatchIndex) const {
  return state_ ? state_->span(matchIndex, subMatchIndex) : std::nullopt;
}

RegexOutcome RegexObject::outcome() const { return state_ ? state_->outcome : RegexOutcome::kNone; }

const std::string& RegexObject::rejection() const {
  // A static empty string keeps the returned reference valid when there is no state.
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
  // Only the shared_ptr is copied: both objects read one immutable State, and a later create on
  // either one replaces only its own pointer.
  other.state_ = state_;
  other.limits_ = limits_;
  other.scanOptions_ = scanOptions_;
  other.budget_ = budget_;
  other.destroyed_ = destroyed_;
  return other;
}

}  // namespace srcpick
