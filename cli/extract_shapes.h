// The shapes in which `extract` prints its results (plain, --all, --count,
// --json), each a small type behind one interface. A shape may take the
// matches while the search runs (--all and --json keep none of them) and
// writes the rest once the search is over.
//
//   auto shape = makeExtractShape(options, out);   // options.output == kCount
//   shape->begin(how, charset);       // before the search
//   SourceExtraction run(before, after, text, how);
//   shape->finish(run);               // writes "2\n" for two matches
#pragma once

#include <memory>

#include "cli/command_line.h"
#include "cli/output.h"
#include "extract/extract.h"
#include "text/charset.h"

namespace srcpick {

class ExtractShape {
 public:
  virtual ~ExtractShape() = default;
  // Before the search: a shape that streams hooks `how.onMatch`; `charset`
  // is the one the source is read in.
  virtual void begin(SourceExtraction::Options& how, Charset charset);
  // After the search. A stopped search prints no count: a count it does not
  // know is not 0.
  virtual void finish(const SourceExtraction& extraction) = 0;
};

// The shape that `options` ask for (output, --value, -0), writing to `out`
// (which must outlive it). With --value a match is shown as its value
// (extract/value.h): the first line of the plain shape, each line of --all,
// and a "value" beside each "text" of --json.
[[nodiscard]] std::unique_ptr<ExtractShape> makeExtractShape(const ExtractOptions& options, Writer& out);

// Whether the search struck a bound of time or memory.
[[nodiscard]] bool wasStopped(RegexOutcome outcome);

}  // namespace srcpick
