// One run of the extract command over the source box's text, as the window
// runs it from the button or live: the box's text in 936 (a page the box
// shows from its bytes is shared, not copied), the run through extractRun
// (the one entry point of the extract layer), the marks for the box, and
// with no match the reason why. matchPage touches no widget, so it runs on a
// worker thread; its result is shared with the match list.
//   PageMatch m = matchPage({nullptr, u"v=a; v=b;", {}}, "v=", ";", nullptr, {});
//   m.run.boxes.count == 2, m.marks[1] == {5, 4, value 2..3}
#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/marks.h"
#include "app/text_model.h"
#include "extract/diagnose.h"
#include "extract/run.h"
#include "text/text.h"

namespace srcpick {

// What a run searches: the page the box shows from its bytes, or else the
// box's exact text with `map` from TextBox::exactText(map).
struct MatchSource {
  std::shared_ptr<const Text> page;
  QString exact;
  PositionMap map;
};

struct PageMatch {
  std::shared_ptr<const Text> page;  // the 936 text that was searched
  Text before, after;                // the markers (936)
  ExtractRun run;                    // boxes, byte spans, stop reason
  // The spans for the box: byte spans of `page` when the source was a page,
  // else in units of the box's exact text.
  std::vector<MarkSpan> marks;
  bool byteMarks = false;
  PositionMap map;       // from those units to the box's document
  NoMatchDiagnosis why;  // with no match: which step failed
};

// Runs before.*?after over `source`. `cancel` stops it at once; `limits`
// bounds it (empty: the bound that grows with the page). Out of memory is
// reported as the bound of memory.
[[nodiscard]] std::shared_ptr<PageMatch> matchPage(MatchSource source, const Text& before, const Text& after,
                                                   const std::atomic<bool>* cancel,
                                                   const std::function<ExtractLimits(std::size_t)>& limits);

// The tooltip of the count box after a run with no match: which step
// failed, in Chinese like the window; "" when there were matches.
[[nodiscard]] QString whyNothingMatched(const PageMatch& match);

}  // namespace srcpick
