/*
 * Renders a BatchRecord as one output or journal line. recordJson always writes the fields in a
 * fixed order beginning with "index", which lets journalIndex read the index back without a JSON
 * parser. recordHeader and recordLine give the same column order for csv and tsv. A missing value
 * becomes null in JSON and an empty field in csv or tsv.
 */
#include "batch/record.h"

#include <string_view>

#include "text/json.h"

namespace srcpick {
namespace {

void jsonString(std::string& out, const std::optional<std::string>& text) {
  if (!text) {
    out += "null";
    return;
  }
  out += '"';
  appendJsonEscaped(out, *text);
  out += '"';
}

template <typename Number>
void jsonNumber(std::string& out, const std::optional<Number>& n) {
  out += n ? std::to_string(*n) : "null";
}

// Quotes only when needed and doubles inner quotes: a"b,c becomes "a""b,c".
void csvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Escapes tab, CR, LF and backslash so each record stays on one line with its columns intact: a
// tab is written as backslash and t.
void tsvField(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

std::string recordJson(const BatchRecord& r, bool all) {
  std::string out = "{\"index\": " + std::to_string(r.index) + ", \"url\": ";
  jsonString(out, r.url);
  out += ", \"final_url\": ";
  jsonString(out, r.finalUrl);
  out += ", \"status\": ";
  jsonNumber(out, r.status);
  out += ", \"charset\": ";
  jsonString(out, r.charset);
  out += ", \"count\": ";
  jsonNumber(out, r.count);
  out += ", \"first\": ";
  jsonString(out, r.first);
  out += ", \"value\": ";
  jsonString(out, r.value);
  // With `all`, every JSON record has a "matches" key, null for a record that ended before
  // matching.
  if (all && !r.matches) out += ", \"matches\": null";
  if (r.matches) {
    out += ", \"matches\": [";
    for (std::size_t i = 0; i < r.matches->size(); ++i) {
      if (i) out += ", ";
      jsonString(out, (*r.matches)[i]);
    }
    out += ']';
  }
  out += ", \"error\": ";
  jsonString(out, r.error);
  // The trailing LF makes the string one whole journal line.
  out += ", \"ms\": " + std::to_string(r.ms) + "}\n";
  return out;
}

std::string recordHeader(BatchFormat format, bool all) {
  if (format == BatchFormat::kJson) return {};
  const char sep = format == BatchFormat::kCsv ? ',' : '\t';
  std::string out;
  for (const std::string_view name :
       {"index", "url", "final_url", "status", "charset", "count", "first", "value"}) {
    out += name;
    out += sep;
  }
  if (all) {
    out += "matches";
    out += sep;
  }
  out += "error";
  out += sep;
  // "ms" is the last column and has no separator after it.
  out += "ms\n";
  return out;
}

std::string recordLine(const BatchRecord& r, BatchFormat format, bool all) {
  if (format == BatchFormat::kJson) return recordJson(r, all);
  const bool csv = format == BatchFormat::kCsv;
  std::string out;
  const auto field = [&](std::string_view text) {
    if (csv) {
      csvField(out, text);
    } else {
      tsvField(out, text);
    }
    // Every field but ms is followed by the separator; ms is added directly below.
    out += csv ? ',' : '\t';
  };
  const auto optional = [&](const std::optional<std::string>& text) { field(text ? *text : std::string()); };
  field(std::to_string(r.index));
  field(r.url);
  optional(r.finalUrl);
  field(r.status ? std::to_string(*r.status) : "");
  optional(r.charset);
  field(r.count ? std::to_string(*r.count) : "");
  optional(r.first);
  optional(r.value);
  if (all) {
    std::string joined;
    if (r.matches) {
      for (std::size_t i = 0; i < r.matches->size(); ++i) {
        // Matches are joined by LF inside one field, which csv then quotes and tsv escapes.
        if (i) joined += '\n';
        joined += (*r.matches)[i];
      }
    }
    field(joined);
  }
  optional(r.error);
  out += std::to_string(r.ms);
  out += '\n';
  return out;
}

// Reads only the leading number of a recordJson line: {"index": 42, "url": ...} gives 42. At most
// 18 digits are read, so n cannot overflow. A 19th digit is left where the ',' should be, and the
// line is refused.
std::optional<std::int64_t> journalIndex(std::string_view line) {
  constexpr std::string_view kHead = "{\"index\": ";
  if (!line.starts_with(kHead) || !line.ends_with('}')) return std::nullopt;
  line.remove_prefix(kHead.size());
  std::int64_t n = 0;
  std::size_t digits = 0;
  while (digits < line.size() && digits < 18 && line[digits] >= '0' && line[digits] <= '9') {
    n = n * 10 + (line[digits] - '0');
    ++digits;
  }
  // Index 0, a missing comma, or a line not ending in '}' means no record; open() keeps such a
  // line but marks nothing done.
  if (digits == 0 || n <= 0 || digits >= line.size() || line[digits] != ',') return std::nullopt;
  return n;
}

}  // namespace srcpick
