// One record of a batch (what one input line gave) and its three written
// forms: a JSON line, and csv (RFC 4180) or tsv rows under a header row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"

namespace srcpick {

struct BatchRecord {
  std::int64_t index = 0;  // the input's line number
  std::string url;         // as the line gave it (UTF-8)
  std::optional<std::string> finalUrl;
  std::optional<int> status;
  std::optional<std::string> charset;
  std::optional<int> count;
  std::optional<std::string> first;                 // UTF-8
  std::optional<std::string> value;                 // UTF-8, with --value
  std::optional<std::vector<std::string>> matches;  // with --all
  std::optional<std::string> error;
  std::int64_t ms = 0;
  // Not written: the kind of outcome, for the exit code.
  bool stopped = false;
};

//   {"index": 1, "url": "http://h/", "final_url": "http://h/", "status": 200,
//    "charset": "gbk", "count": 1, "first": "id=1;", "value": "1",
//    "error": null, "ms": 41}   (one line, "matches" after "value" with --all)
// With `all`, "matches" is null for a record without them.
[[nodiscard]] std::string recordJson(const BatchRecord& record, bool all);

// The header row of csv or tsv, ended by a line break ("" for JSON lines).
[[nodiscard]] std::string recordHeader(BatchFormat format, bool all);

// The record in `format`, ended by a line break. csv quotes a field that
// holds a comma, a quote, CR or LF (quotes doubled); tsv writes tab, CR, LF
// and backslash as \t \r \n \\. Absent values are empty fields; "matches"
// are joined by LF (csv) or by "\n" escapes (tsv).
[[nodiscard]] std::string recordLine(const BatchRecord& record, BatchFormat format, bool all);

// The index of a journal line written by recordJson; nullopt for a line
// that is not one (a torn last line).
[[nodiscard]] std::optional<std::int64_t> journalIndex(std::string_view line);

}  // namespace srcpick
