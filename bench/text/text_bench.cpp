// Benchmarks of the text layer.
//
//   text_bench [--html=FILE] [--chinese=FILE] [Google Benchmark flags]
//
// Conversion throughput on two 50 MB pages (generated, or read from the
// files given, as bench_text.sh does so that iconv sees the very same bytes),
// with the plain ICU conversion they replace alongside for scale; and the
// primitives on 1 MB and 10 MB texts, whose times must grow linearly; and the
// searches where the sought text nearly matches at every byte.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/primitives.h"

namespace srcpick {
namespace {

constexpr std::size_t kPageBytes = 50'000'000;

std::map<std::string, std::string>& pageFiles() {
  static std::map<std::string, std::string> files;
  return files;
}

// The UTF-8 page of a kind ("html" or "chinese"), made or read once.
const std::string& pageUtf8(const std::string& kind) {
  static std::map<std::string, std::string> pages;
  auto it = pages.find(kind);
  if (it != pages.end()) return it->second;
  std::string data;
  if (auto f = pageFiles().find(kind); f != pageFiles().end()) {
    std::ifstream in(f->second, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    data = kind == "html" ? bench::htmlUtf8(kPageBytes) : bench::chineseUtf8(kPageBytes);
  }
  return pages.emplace(kind, std::move(data)).first->second;
}

const std::string& pageGbk(const std::string& kind) {
  static std::map<std::string, std::string> pages;
  auto it = pages.find(kind);
  if (it == pages.end()) it = pages.emplace(kind, utf8ToGbk(pageUtf8(kind)).release()).first;
  return it->second;
}

const std::u16string& pageUtf16(const std::string& kind) {
  static std::map<std::string, std::u16string> pages;
  auto it = pages.find(kind);
  if (it == pages.end()) it = pages.emplace(kind, textToUtf16(pageGbk(kind))).first;
  return it->second;
}

void utf8ToGbkBench(benchmark::State& state, const std::string& kind) {
  const std::string& in = pageUtf8(kind);
  for (auto _ : state) {
    Text out = utf8ToGbk(in);
    benchmark::DoNotOptimize(out.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// The same conversion straight through ICU, as this layer did before its
// tables: UTF-8 -> UTF-16 -> 936 through two converters with substituting
// callbacks and a whole UTF-16 copy of the page in between.
void toUCallback(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                 UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  const UChar fffd = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &fffd, 1, 0, err);
}
void fromUCallback(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                   UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

void plainIcuBench(benchmark::State& state, const std::string& kind) {
  const std::string& in = pageUtf8(kind);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* utf8 = ucnv_open("UTF-8", &err);
  UConverter* gbk = ucnv_open("windows-936-2000", &err);
  ucnv_setToUCallBack(utf8, toUCallback, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(gbk, fromUCallback, nullptr, nullptr, nullptr, &err);
  if (U_FAILURE(err)) state.SkipWithError(u_errorName(err));
  for (auto _ : state) {
    err = U_ZERO_ERROR;
    std::u16string wide(in.size(), u'\0');
    wide.resize(static_cast<std::size_t>(ucnv_toUChars(utf8, wide.data(), static_cast<int32_t>(wide.size()),
                                                       in.data(), static_cast<int32_t>(in.size()), &err)));
    std::string out(wide.size() * 2, '\0');
    out.resize(
        static_cast<std::size_t>(ucnv_fromUChars(gbk, out.data(), static_cast<int32_t>(out.size()),
                                                 wide.data(), static_cast<int32_t>(wide.size()), &err)));
    Text text(std::move(out));
    benchmark::DoNotOptimize(text.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  ucnv_close(utf8);
  ucnv_close(gbk);
}

void textToUtf16Bench(benchmark::State& state, const std::string& kind) {
  const std::string& in = pageGbk(kind);
  for (auto _ : state) {
    std::u16string out = textToUtf16(in);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void utf16ToTextBench(benchmark::State& state, const std::string& kind) {
  const std::u16string& in = pageUtf16(kind);
  for (auto _ : state) {
    Text out = utf16ToText(in);
    benchmark::DoNotOptimize(out.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size() * 2));
}

// --- primitives: 1 MB against 10 MB ---------------------------------------------

const std::string& mixedText(std::size_t bytes) {
  static std::map<std::size_t, std::string> texts;
  auto it = texts.find(bytes);
  if (it == texts.end()) it = texts.emplace(bytes, bench::mixedGbk(bytes)).first;
  return it->second;
}

template <class F>
void primitiveBench(benchmark::State& state, F op) {
  const std::string& text = mixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) op(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void registerPrimitives() {
  auto add = [](const char* name, auto op) {
    benchmark::RegisterBenchmark(name, [op](benchmark::State& s) { primitiveBench(s, op); })
        ->Arg(1'000'000)
        ->Arg(10'000'000)
        ->Unit(benchmark::kMillisecond);
  };
  // A search that never matches walks the whole text, character by character.
  add("findText", [](const std::string& t) { benchmark::DoNotOptimize(findText(t, "needle")); });
  add("findText/ignoreCase",
      [](const std::string& t) { benchmark::DoNotOptimize(findText(t, "NEEDLE", {}, true)); });
  add("findTextReverse", [](const std::string& t) { benchmark::DoNotOptimize(findTextReverse(t, ",")); });
  add("replaceText", [](const std::string& t) {
    Text r = replaceText(t, ",", ";;");
    benchmark::DoNotOptimize(r.c_str());
  });
  add("replaceText/ignoreCase", [](const std::string& t) {
    Text r = replaceText(t, "key=", "K:", {}, {}, false);
    benchmark::DoNotOptimize(r.c_str());
  });
  add("splitText", [](const std::string& t) {
    TextArray a = splitText(t, ",");
    benchmark::DoNotOptimize(a.data());
  });
  add("removeAllSpaces", [](const std::string& t) {
    Text r = removeAllSpaces(t);
    benchmark::DoNotOptimize(r.c_str());
  });
  add("trimBoth", [](const std::string& t) {
    Text r = trimBoth(t);
    benchmark::DoNotOptimize(r.c_str());
  });
}

// --- searches where the sought text nearly matches everywhere ----------------
//
// 1 MB of "a" and a sought text of 100 KB of "a" ending in "b": a scan that
// compares at every character does 10^11 byte comparisons; a linear search
// stays within a few passes over the text.

const std::string& nearMatchText() {
  static const std::string text(1'000'000, 'a');
  return text;
}

const std::string& nearMatchSought() {
  static const std::string sought = std::string(100'000, 'a') + "b";
  return sought;
}

void registerNearMatch() {
  auto add = [](const char* name, auto op) {
    benchmark::RegisterBenchmark(name, [op](benchmark::State& s) {
      for (auto _ : s) op(nearMatchText(), nearMatchSought());
    })->Unit(benchmark::kMillisecond);
  };
  add("nearMatch/findText",
      [](const std::string& t, const std::string& n) { benchmark::DoNotOptimize(findText(t, n)); });
  add("nearMatch/findText/ignoreCase",
      [](const std::string& t, const std::string& n) { benchmark::DoNotOptimize(findText(t, n, {}, true)); });
  add("nearMatch/findTextReverse",
      [](const std::string& t, const std::string& n) { benchmark::DoNotOptimize(findTextReverse(t, n)); });
  add("nearMatch/replaceText", [](const std::string& t, const std::string& n) {
    Text r = replaceText(t, n, "x");
    benchmark::DoNotOptimize(r.c_str());
  });
  add("nearMatch/splitText", [](const std::string& t, const std::string& n) {
    TextArray a = splitText(t, n);
    benchmark::DoNotOptimize(a.data());
  });
  add("nearMatch/textBetween", [](const std::string& t, const std::string& n) {
    Text r = textBetween(t, n, "c");
    benchmark::DoNotOptimize(r.c_str());
  });
}

// Wall-clock time, as the iconv command is timed.
void registerConversions() {
  for (const std::string kind : {"html", "chinese"}) {
    const std::pair<const char*, void (*)(benchmark::State&, const std::string&)> benches[] = {
        {"utf8ToGbk/", utf8ToGbkBench},
        {"plainIcu/", plainIcuBench},
        {"textToUtf16/", textToUtf16Bench},
        {"utf16ToText/", utf16ToTextBench}};
    for (const auto& [name, fn] : benches) {
      benchmark::RegisterBenchmark((name + kind).c_str(), fn, kind)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace
}  // namespace srcpick

int main(int argc, char** argv) {
  // Our own flags first; Google Benchmark rejects what it does not know.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--html=", 0) == 0) {
      srcpick::pageFiles()["html"] = arg.substr(7);
    } else if (arg.rfind("--chinese=", 0) == 0) {
      srcpick::pageFiles()["chinese"] = arg.substr(10);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(rest.size());
  srcpick::registerConversions();
  srcpick::registerPrimitives();
  srcpick::registerNearMatch();
  benchmark::Initialize(&n, rest.data());
  if (benchmark::ReportUnrecognizedArguments(n, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
