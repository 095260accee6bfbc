// What one fetched page gives: its body read in its charset as extract reads
// it, the markers run over it, and the record's fields filled. Runs on the
// worker threads, so that decoding and matching never stall the transfers.
#pragma once

#include <optional>
#include <string>

#include "batch/batch.h"
#include "batch/record.h"
#include "text/text.h"

namespace srcpick {

// A transfer as it ended.
struct FetchedPage {
  Bytes body;
  Text head;          // the final response's status and header lines
  std::string error;  // "" when the transfer completed
  std::optional<std::string> finalUrl;
};

// The markers of one line, as 936 texts.
struct PageMarkers {
  Text before;
  Text after;
};

// Fills status, charset, count, first, value, matches and error of `record`
// from `page`. A status of 400 or more is an error and its body is not
// searched; a search stopped by its bound is an error with `stopped` set.
void readPage(const FetchedPage& page, const PageMarkers& markers, const BatchOptions& options,
              BatchRecord& record);

}  // namespace srcpick
