// In-process figures for RegexObject: the extract command's calls over
// page-like subjects of several sizes, a scan that finds nothing, replace,
// and the dialect translation of a pattern on its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "regex/dialect.h"
#include "regex/regex_object.h"

namespace {

// Code-like lines, mostly ASCII with some Chinese, about one `id=...;` per
// 200 bytes; deterministic.
std::string pageText(std::size_t size) {
  static const char* const kWords[] = {"var",  "function", "return", "value", "name", "data",
                                       "item", "list",     "count",  "index", "user", "page"};
  // Two-byte units, appended whole so that a comment line never splits one.
  static const char* const kHan[] = {"\xD6\xD0", "\xCE\xC4", "\xD7\xA2", "\xCA\xCD", "\xCA\xFD", "\xBE\xDD"};
  // The fixed seed makes every run build the same text for a given size; next keeps the state's
  // upper bits, reduced to [0, n).
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string out;
  // No line here exceeds 256 bytes (at most twice 9 words of 9 bytes), so the last line's
  // overshoot past `size` fits in the reserve.
  out.reserve(size + 256);
  while (out.size() < size) {
    std::string words;
    // 3 to 9 words, each followed by a space.
    for (uint32_t i = 0, n = 3 + next(7); i < n; ++i) words += std::string(kWords[next(12)]) + " ";
    const uint32_t kind = next(100);
    // Out of 100: kinds 0–35 give an id line, 36–47 a comment of Han units, and the other 52 an
    // assignment.
    if (kind < 36) {
      out += words + "id=" + std::to_string(next(1000000)) + "; " + words;
    } else if (kind < 48) {
      out += "// ";
      for (uint32_t i = 0, n = 4 + next(16); i < n; ++i) out += kHan[next(6)];
    } else {
      out += words + "= \"" + words + "\";";
    }
    // About 3 lines in 10 end in CRLF.
    out += next(10) < 3 ? "\r\n" : "\n";
  }
  return out;
}

void BM_Extract(benchmark::State& state) {
  // The subject is built outside the timed loop, so only the regex work is measured.
  const std::string subject = pageText(static_cast<std::size_t>(state.range(0)));
  srcpick::RegexObject regex;
  int count = 0;
  for (auto _ : state) {
    // create runs inside the loop, so each iteration pays for the whole call, not only for the
    // lookups after it.
    regex.create("id=.*?;", subject, srcpick::RegexOptions{.replaceQuoteMarker = true});
    benchmark::DoNotOptimize(regex.matchText(1));
    count = regex.matchCount();
  }
  // The count comes from the last iteration; every iteration sees the same subject.
  state.counters["matches"] = count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Extract)->Arg(64 << 10)->Arg(1 << 20)->Arg(50'000'000)->Unit(benchmark::kMillisecond);

void BM_ScanWithoutMatch(benchmark::State& state) {
  const std::string subject = pageText(static_cast<std::size_t>(state.range(0)));
  srcpick::RegexObject regex;
  // pageText writes only digits after "id=", so this pattern never matches and the scan runs to
  // the end.
  for (auto _ : state) benchmark::DoNotOptimize(regex.create("id=x+;", subject));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ScanWithoutMatch)->Arg(50'000'000)->Unit(benchmark::kMillisecond);

void BM_Replace(benchmark::State& state) {
  const std::string subject = pageText(static_cast<std::size_t>(state.range(0)));
  srcpick::RegexObject regex;
  // Created once outside the loop, so only replace is timed.
  regex.create("id=(\\d+);", subject);
  for (auto _ : state) benchmark::DoNotOptimize(regex.replace("key=$1;"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Replace)->Arg(1 << 20)->Arg(50'000'000)->Unit(benchmark::kMillisecond);

// Patterns as typed: the extract command's, one with groups, classes and
// escapes, and a long one.
const char16_t* const kPatterns[] = {
    u"<td class=\"price\">.*?</td>",
    u"^\\s*(?:var|let)\\s+(\\w+)\\s*=\\s*([\"'])(.*?)\\2;?$|\\b\\u4e2d[^\\r\\n]{2,8}?\\1",
    u"(?:<li id=\"(\\d+)\">[^<]*</li>\\r?\\n){1,50}|[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,}|"
    u"(\\d{1,3}\\.){3}\\d{1,3}(?::\\d+)?(?=/)|https?://[^\\s\"'<>]+",
};

void BM_Translate(benchmark::State& state) {
  const std::u16string_view pattern = kPatterns[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(srcpick::regex_internal::translatePattern(pattern, true));
  // The pattern's length in UTF-16 code units, reported beside the time.
  state.counters["units"] = static_cast<double>(pattern.size());
}
// DenseRange(0, 2) runs each of the three patterns.
BENCHMARK(BM_Translate)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
