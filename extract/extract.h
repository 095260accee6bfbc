// The extract layer, all of it: the command run over a page, without a
// window. Front ends call extractRun (run.h); the pieces under it are
//   command.h   the pattern, what the result boxes show, matches with offsets
//   bound.h     the bound that grows with the source
//   plan.h      whether a pattern stays within lines, where a source is cut
//   literal.h   plain ASCII markers without the regular expression
//   scan.h      a whole source in parts on threads, matches handed over in order
//   diagnose.h  why nothing matched
//   value.h     the text between the markers of a match
#pragma once

#include "extract/bound.h"
#include "extract/command.h"
#include "extract/diagnose.h"
#include "extract/plan.h"
#include "extract/run.h"
#include "extract/scan.h"
#include "extract/value.h"
