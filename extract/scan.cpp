#include "extract/scan.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "extract/byte_pattern.h"
#include "extract/literal.h"
#include "extract/plan.h"
#include "regex/pattern_info.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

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

}  // namespace

struct SourceExtraction::Part {
  std::string_view source;
  RegexObject regex;  // with the matches and the 936 text, while kept
  // Matches found without the regex, when kept: their 936 texts one after
  // the other in `texts` (no allocation a match), and where each lies.
  struct Found {
    std::size_t begin = 0, size = 0;  // in texts
    std::int64_t offset = 0;          // byte offset in the part's 936 text, or -1
  };
  std::string texts;
  std::vector<Found> found;
  void keep(std::string_view text, std::int64_t offset) {
    found.push_back({texts.size(), text.size(), offset});
    texts.append(text);
  }
  void forget() {
    std::string().swap(texts);
    std::vector<Found>().swap(found);
  }
  ExtractResult result;
  RegexOutcome outcome = RegexOutcome::kNone;
  std::string rejection;
  std::size_t bytes = 0;  // of this part's 936 text
  std::int64_t base = 0;  // where that text starts in the whole
};

SourceExtraction::SourceExtraction(std::string_view before, std::string_view after, std::string_view source,
                                   const Options& options) {
  split(source, isLineLocalPattern(before, after), options.partSize);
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
  // Plain markers whose characters other than ASCII letters have no case
  // need no regular expression: their bytes in the text's own encoding are
  // sought as they are (literal.h).
  // Positions are those of 936 text; a GBK page's own bytes are read as its
  // decoder reads them (every invalid sequence one '?') only where needed.
  const bool in936 = options.sourceIs936 || options.sourceIsGbk;
  const bool rawGbk = options.sourceIsGbk && !options.sourceIs936;
  const auto to936 = [in936, rawGbk](std::string_view piece) {
    // ASCII reads the same in each (a zero byte has ended the source before).
    if ((in936 && !rawGbk) || isAscii(piece)) return Text(piece);
    return rawGbk ? checkedGbk(piece) : utf8ToGbk(piece);
  };
  const auto size936 = [in936, rawGbk](std::string_view piece) {
    return rawGbk ? checkedGbk(piece).size() : in936 ? piece.size() : utf8ToGbk(piece).size();
  };
  std::optional<std::pair<MarkerBytes, MarkerBytes>> literal;
  if (isLineLocal(before, after)) {
    const Text plainBefore = replaceQuoteMarker(before), plainAfter = replaceQuoteMarker(after);
    if (markerIsCaseless(plainBefore.view()) && markerIsCaseless(plainAfter.view())) {
      if (in936) {
        literal.emplace(MarkerBytes(plainBefore.view(), true), MarkerBytes(plainAfter.view(), true));
      } else {
        literal.emplace(MarkerBytes(textToUtf8(plainBefore.view()), false),
                        MarkerBytes(textToUtf8(plainAfter.view()), false));
      }
    }
  }

  const bool offsets = options.offsets;
  // Keeps what `find(text, found)` finds in a part: calls found(start, end)
  // for each match in the part's own bytes and returns the count and first
  // match (LiteralMatches), or nullopt when it gave up (then nothing is kept).
  const auto collect = [this, offsets, in936, rawGbk, &to936, &size936](Part& part, bool keepText,
                                                                        std::size_t tableCap, auto&& find) {
    // Kept matches need their 936 text and offset: in a UTF-8 text the text
    // between them is converted piece by piece. Every cut lies before an
    // ASCII or a lead byte or after a whole character, where the conversion
    // of the whole would cut too.
    std::size_t done = 0, bytes = 0;
    const std::optional<LiteralMatches> found = find(part.source, [&](std::size_t start, std::size_t end) {
      if (!keepText) return;
      if (offsets) bytes += size936(part.source.substr(done, start - done));
      const std::string_view piece = part.source.substr(start, end - start);
      const std::size_t held = part.texts.size();
      if (isAscii(piece) || (in936 && !rawGbk)) {
        part.keep(piece, -1);  // the same bytes in 936
      } else {
        part.keep(to936(piece).view(), -1);
      }
      if (offsets) part.found.back().offset = static_cast<std::int64_t>(bytes);
      bytes += part.texts.size() - held;
      done = end;
    });
    if (!found) {
      part.forget();
      return false;
    }
    part.result.firstMatch = to936(found->first);
    part.result.count = found->count;
    part.result.countSentence = countSentence(found->count);
    part.outcome = RegexOutcome::kDone;
    if (!keepText) return true;
    if (offsets) part.bytes = bytes + size936(part.source.substr(done));
    // The match table the pattern would keep: one pair of 32-bit offsets a match.
    const std::size_t table = static_cast<std::size_t>(found->count) * 2 * sizeof(std::int32_t);
    if (budget_->tableBytes.fetch_add(table) + table > tableCap) {
      RegexOutcome none = RegexOutcome::kNone;
      budget_->struck.compare_exchange_strong(none, RegexOutcome::kMemoryLimit);
      part.outcome = RegexOutcome::kMemoryLimit;
      part.result = {};
      part.forget();
    }
    return true;
  };
  const auto runLiteral = [in936, &collect](Part& part, const MarkerBytes& head, const MarkerBytes& tail,
                                            bool keepText, std::size_t tableCap) {
    (void)collect(part, keepText, tableCap, [&](std::string_view text, auto&& found) {
      return std::optional<LiteralMatches>(findLiteral(text, head, tail, in936, found));
    });
  };

  // Pattern markers of a common kind (byte_pattern.h) are matched on the
  // text's own bytes, anchored at each hit of their leading text.
  std::optional<BytePattern> bytePattern;
  if (!literal) {
    const Text pattern = replaceQuoteMarker(extractPattern(before, after));
    if (patternInfo(pattern.view()).valid) bytePattern = BytePattern::of(pattern.view(), in936);
  }
  const auto runBytes = [in936, &collect, &bytePattern](Part& part, bool keepText, std::size_t tableCap) {
    return collect(part, keepText, tableCap, [&](std::string_view text, auto&& found) {
      return findAnchored(text, *bytePattern, in936, found);
    });
  };

  // A pattern that stays within lines and holds a required text runs only
  // over the lines that hold that text, joined by line feeds: no match spans
  // a line, and none looks beyond its own (plan.h), so the matches in the
  // joined lines are those of the whole. Nothing else is converted.
  std::optional<MarkerBytes> required;
  bool requiredAtStart = false;  // every match starts with it: a line is taken from its first hit
  if (!literal && isLineLocalPattern(before, after)) {
    if (const RequiredLiteral need = requiredLiteral(before, after); !need.text.empty()) {
      required.emplace(need.text, false);
      requiredAtStart = need.atStart;
    }
  }
  const auto runLines = [&, this](Part& part, const MarkerBytes& marker) {
    const std::string_view src = part.source;
    struct Line {
      std::size_t begin, end;  // in the source
    };
    std::vector<Line> lines;
    std::string joined;  // the lines' source bytes, each followed by a line feed
    CharacterStarts starts(src);
    for (std::size_t pos = 0; pos < src.size();) {
      const std::size_t hit = marker.find(src, pos);
      if (hit == std::string_view::npos) break;
      // No match starts before the first hit in its line when every match
      // starts with the text (and nothing in the pattern looks back). In 936
      // a hit may lie in a character's trail byte: then the whole line.
      const bool fromHit = requiredAtStart && (!in936 || starts.at(hit));
      std::size_t begin = hit;
      while (!fromHit && begin > pos && src[begin - 1] != '\n' && src[begin - 1] != '\r') --begin;
      const void* lf = std::memchr(src.data() + hit, '\n', src.size() - hit);
      std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - src.data()) : src.size();
      if (const void* cr = std::memchr(src.data() + hit, '\r', end - hit)) {
        end = static_cast<std::size_t>(static_cast<const char*>(cr) - src.data());
      }
      lines.push_back({begin, end});
      joined.append(src.substr(begin, end - begin));
      joined.push_back('\n');
      pos = end + 1;
    }
    // Cut after line feeds, the lines convert as they would in the whole.
    Text subject = rawGbk || !in936 ? to936(joined) : Text(std::move(joined));
    std::string().swap(joined);
    part.regex.setLimits(limits);
    part.regex.shareBudget(budget_);
    part.result = extractInto(part.regex, before, after, std::move(subject), keep);
    part.outcome = part.regex.outcome();
    part.rejection = part.regex.rejection();
    if (keep && offsets && lines.empty()) part.bytes = size936(src);
    if (keep && part.outcome == RegexOutcome::kDone && !lines.empty()) {
      // Offsets in the whole 936 text: in a UTF-8 source the text before and
      // between the lines is converted to be counted.
      const std::string_view joined936 = part.regex.subjectText();
      std::size_t line = 0, lineStart = 0;  // the line walked to, and where it starts in joined936
      std::size_t lineEnd = joined936.find('\n');
      std::size_t base = offsets ? size936(src.substr(0, lines[0].begin)) : 0;  // of the line in the whole
      const auto nextLine = [&] {
        if (offsets) {
          base += lineEnd - lineStart;
          base += size936(src.substr(lines[line].end, lines[line + 1].begin - lines[line].end));
        }
        ++line;
        lineStart = lineEnd + 1;
        lineEnd = joined936.find('\n', lineStart);
      };
      srcpick::forEachMatch(part.regex, joined936, [&](const Text& text, std::int64_t offset) {
        const auto at = static_cast<std::size_t>(std::max<std::int64_t>(offset, 0));
        while (line + 1 < lines.size() && at > lineEnd) nextLine();
        const bool known = offsets && offset >= 0;
        part.keep(text.view(), known ? static_cast<std::int64_t>(base + at - lineStart) : -1);
      });
      if (offsets) {
        while (line + 1 < lines.size()) nextLine();
        part.bytes = base + (lineEnd - lineStart) + size936(src.substr(lines[line].end));
      }
    }
    part.regex.destroy();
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
      } else if (literal) {
        runLiteral(part, literal->first, literal->second, keep, limits.matchTableBytes);
      } else if (bytePattern && runBytes(part, keep, limits.matchTableBytes)) {
        // done; a matcher that gave up leaves the part to the regex below
      } else if (required) {
        runLines(part, *required);
      } else {
        Text subject = to936(part.source);
        part.bytes = subject.size();
        part.regex.setLimits(limits);
        part.regex.shareBudget(budget_);
        part.result = extractInto(part.regex, before, after, std::move(subject), keep);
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
      parts_[emitted]->forget();
    }
    turn.notify_all();
  });
}

void SourceExtraction::visitPart(
    const Part& part, std::int64_t base,
    const std::function<void(std::string_view text, std::int64_t offset)>& visit) {
  const std::string_view texts = part.texts;
  for (const Part::Found& f : part.found) visit(texts.substr(f.begin, f.size), base + f.offset);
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
    const std::function<void(std::string_view text, std::int64_t offset)>& visit) const {
  if (parts_.size() > 1 && outcome_ != RegexOutcome::kDone) return;
  for (const auto& part : parts_) visitPart(*part, part->base, visit);
}

}  // namespace srcpick
