/*
 * Runs one extraction over either a shared 936 page or the box's exact text converted to 936. It
 * keeps the byte spans in the run, turns them into MarkSpans in the units the box uses, and
 * diagnoses an empty result. Any exception leaves a result that reads like a stop at the memory
 * bound. whyNothingMatched turns the diagnosis into the count box's message.
 */
#include "app/page_match.h"

#include <exception>
#include <utility>

#include "app/qt_text.h"
#include "extract/plan.h"
#include "text/codepage.h"
#include "text/markers.h"

namespace srcpick {
namespace {

// How long the markers of every match are, in UTF-16 units, when both are
// plain text (no pattern syntax): then each match is the before-text, the
// value and the after-text, and the value can be drawn apart. -1: unknown.
struct MarkerLengths {
  int before = -1;
  int after = -1;
};

// Only markers that isLineLocal accepts get lengths; any others leave -1, so no value is split
// out. Lengths are taken after replaceQuoteMarker, in bytes or in UTF-16 units to match the units
// of the marks.
MarkerLengths markerLengths(std::string_view before, std::string_view after, bool bytes) {
  if (!isLineLocal(before, after)) return {};
  const auto length = [bytes](std::string_view text) {
    const Text marker = replaceQuoteMarker(text);
    return static_cast<int>(bytes ? marker.size() : textToUtf16(marker.view()).size());
  };
  return {length(before), length(after)};
}

}  // namespace

std::shared_ptr<PageMatch> matchPage(MatchSource source, const Text& before, const Text& after,
                                     const std::atomic<bool>* cancel,
                                     const std::function<ExtractLimits(std::size_t)>& limits) {
  auto out = std::make_shared<PageMatch>();
  out->before = before;
  out->after = after;
  out->map = std::move(source.map);
  // byteMarks picks the units of the marks. A page source keeps byte offsets; exact text has its
  // byte spans converted by characterSpans.
  out->byteMarks = source.page != nullptr;
  try {
    if (source.page) {
      out->page = std::move(source.page);
    } else {
      out->page = std::make_shared<const Text>(fromQString(source.exact));
      source.exact = QString();  // the box's text is not held twice over while matching
    }
    const std::string_view page = out->page->view();
    ExtractRunOptions options;
    // Spans are kept because the marks here and the match list both read run.spans.
    options.keepSpans = true;
    options.cancel = cancel;
    options.limits = limits;
    out->run = extractRun(page, before.view(), after.view(), options);
    const std::vector<ExtractSpan> units =
        out->byteMarks ? std::vector<ExtractSpan>() : characterSpans(page, out->run.spans);
    const std::vector<ExtractSpan>& spans = out->byteMarks ? out->run.spans : units;
    const MarkerLengths markers = markerLengths(before.view(), after.view(), out->byteMarks);
    out->marks.reserve(spans.size());
    for (const ExtractSpan& s : spans) {
      MarkSpan m{static_cast<int>(s.offset), static_cast<int>(s.length)};
      // The value is split out only when the marker lengths are known and fit inside the match.
      // For markers "v=" (2) and ";" (1) and a match of length 4, the value is offset 2 with
      // length 1; a shorter match keeps valueLength -1.
      if (markers.before >= 0 && markers.before + markers.after <= m.length) {
        m.valueOffset = markers.before;
        m.valueLength = m.length - markers.before - markers.after;
      }
      out->marks.push_back(m);
    }
    // A cancelled run is not diagnosed and keeps the default diagnosis.
    if (out->run.boxes.count == 0 && out->run.stop != ExtractStop::kCancelled)
      out->why = diagnoseNoMatch(page, before.view(), after.view(), out->run);
  } catch (const std::exception&) {
    // Out of memory: as when the bound of memory strikes.
    if (!out->page) out->page = std::make_shared<const Text>();
    out->run = ExtractRun{ExtractResult{Text(), 0, countSentence(0)}, {}, ExtractStop::kMemoryLimit, {}, {}};
    out->marks.clear();
    // kStopped makes whyNothingMatched report the run as stopped for taking too long.
    out->why = NoMatchDiagnosis{NoMatchCause::kStopped, 0, 0, {}};
  }
  return out;
}

QString whyNothingMatched(const PageMatch& match) {
  const NoMatchDiagnosis& why = match.why;
  switch (why.cause) {
    case NoMatchCause::kMatched:
      return {};
    case NoMatchCause::kBeforeAbsent:
      return fromUtf8("页面中没有前文本。");
    case NoMatchCause::kAfterNeverFollows: {
      // A negative beforeCount means the count is not known, so the message leaves the number out.
      QString text = why.beforeCount >= 0
                         ? fromUtf8("前文本出现 %1 次，但同一行中其后都没有后文本").arg(why.beforeCount)
                         : fromUtf8("前文本出现，但同一行中其后都没有后文本");
      if (why.afterOnlyEarlier > 0)
        text += fromUtf8("（其中 %1 处后文本只出现在前文本之前）").arg(why.afterOnlyEarlier);
      return text + fromUtf8("。");
    }
    case NoMatchCause::kRejected:
      return fromUtf8("表达式无效：") + QString::fromStdString(why.reason);
    case NoMatchCause::kStopped:
      return fromUtf8("匹配用时过长，已停止匹配。");
    case NoMatchCause::kCancelled:
      return fromUtf8("匹配已取消。");
  }
  // Reached only for a cause value outside the listed ones.
  return {};
}

}  // namespace srcpick
