// The fast paths of the extract command (markers found as bytes, pattern
// markers run only over the lines that hold their required text, sources cut
// into parts) against the plain path: one regular expression over the whole
// 936 text. Random pages and markers; every count, first match, match text
// and offset must be the same. The seed is printed on failure; set
// SRCPICK_DIFF_SEED to run one again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "extract/command.h"
#include "extract/run.h"
#include "extract/scan.h"
#include "text/charset.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

using Found = std::vector<std::pair<std::string, std::int64_t>>;  // 936 text, byte offset

struct Answer {
  int count = 0;
  std::string first;
  Found found;
  RegexOutcome outcome = RegexOutcome::kNone;
};

// One regular expression over the whole text: what the fast paths must give.
Answer plainPath(std::string_view before, std::string_view after, const Text& page936) {
  RegexObject regex;
  regex.setLimits(sourceLimits(page936.size()));
  Answer a;
  (void)regex.create(extractPattern(before, after), page936.view(), kExtractOptions);
  a.count = regex.matchCount();
  a.first = std::string(regex.matchText(1).view());
  a.outcome = regex.outcome();
  forEachMatch(regex, regex.subjectText(),
               [&](const Text& text, std::int64_t offset) { a.found.emplace_back(text.view(), offset); });
  return a;
}

enum class Form { kUtf8, k936, kGbkBytes };

Answer fastPath(std::string_view before, std::string_view after, std::string_view source, Form form,
                std::size_t partSize, bool stream) {
  SourceExtraction::Options o;
  o.sourceIs936 = form == Form::k936;
  o.sourceIsGbk = form == Form::kGbkBytes;
  o.partSize = partSize;
  o.keepMatches = !stream;
  o.limits = sourceLimits;
  Answer a;
  if (stream)
    o.onMatch = [&](const Text& text, std::int64_t offset) { a.found.emplace_back(text.view(), offset); };
  const SourceExtraction x(before, after, source, o);
  a.count = x.result().count;
  a.first = std::string(x.result().firstMatch.view());
  a.outcome = x.outcome();
  if (!stream) {
    x.forEachMatch([&](const Text& text, std::int64_t offset) { a.found.emplace_back(text.view(), offset); });
  }
  return a;
}

// Pieces of pages, as UTF-8: markers, line ends, Chinese, letters.
const std::vector<std::string> kPieces = {
    "id=", "ID=", "Id=", ";",     "价格：",     "元",         "\r\n", "\n",     "\r", "a",   "1",
    "42",  "x",   " ",   "\"",    "href=\"/p/", "HREF=\"/P/", "中",   "文",     "：", "<b>", "</b>",
    "=",   "d",   "i",   "价",    "格",         "Ж",          "ж",    "\t",     "?",  "k",   "S",
    "_",   "x.y", "7",   "\"/p/", "id=中;",     "id=ж文;",    "x中y", "id=x文",
};

// 936 byte pairs whose trail byte is an ASCII letter or sign of a marker, and
// broken sequences (a lead byte before an ASCII byte or at the end).
const std::vector<std::string> kGbkOnly = {"\x81\x69", "\x8A\x64", "\x81\x49",  "\x95\x44", "\xB0\x5B",
                                           "\x81",     "\x81 ",    "\xFE\x7E",  "\x80",     "\xFF",
                                           "\xA2\xA0", "\xA6\xD9", "\xA2\xA0i", "\x81\x3B", "\x81\x22",
                                           "\xB0\x30", "\x95\x77", "\x81\x5F",  "\x81\x68", "\x81\x70"};

// Bytes that are not UTF-8: a stray lead, a cut sequence, a stray trail.
// Characters 936 cannot hold (each a '?' there): U+2028, an emoji, the Kelvin
// sign and the long s (which a Unicode case fold would take for k and s).
const std::vector<std::string> kUtf8Only = {"\xC0",         "\xE4\xBB",         "\x80",         "\xE5\xBE",
                                            "\xE2\x80\xA8", "\xF0\x9F\x98\x80", "\xE2\x84\xAA", "\xC5\xBF"};

const std::vector<std::string> kBefore = {"id=",
                                          "ID=",
                                          "价格：",
                                          "i",
                                          "d",
                                          "中",
                                          "#引号",
                                          "href=#引号/p/",
                                          "价",
                                          "id=[0-9]",
                                          "id=\\d*",
                                          "a\\s",
                                          "href=\"/p/\\d+",
                                          "(id)=",
                                          "x|id=",
                                          "id=[^;]",
                                          "<b>",
                                          "Ж",
                                          "",
                                          "i(?=d)",
                                          "\\bid=",
                                          "id=.",
                                          "格.",
                                          "=\\d",
                                          "id=[a-z]+",
                                          "id=\\w{2,}",
                                          "I[dD]=\\d?",
                                          "id=[A-F0-9]*?",
                                          "x\\.y",
                                          "id=\\d+?",
                                          "id=.+",
                                          "i\\w*",
                                          "id=[?]",
                                          "k",
                                          "s=\\d",
                                          "href=\"/p/[0-9]{1,3}",
                                          "id=.*"};
const std::vector<std::string> kAfter = {";",   "元",       "",      "#引号", "\"",    "\\d;",  "[;]",
                                         "d",   "</b>",     "$",     "ж",     ";\\b",  "\\d+;", "[a-z]*\"",
                                         "\\w", "[0-9]{2}", ";\\d?", ".",     "x\\.y", "[_;]"};

std::string randomPage(std::mt19937& rng, const std::vector<std::string>& extra) {
  std::string page;
  const int n = std::uniform_int_distribution<int>(0, 120)(rng);
  for (int i = 0; i < n; ++i) {
    if (!extra.empty() && std::uniform_int_distribution<int>(0, 9)(rng) == 0) {
      page += extra[std::uniform_int_distribution<std::size_t>(0, extra.size() - 1)(rng)];
    } else {
      page += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(rng)];
    }
  }
  return page;
}

void expectSame(const Answer& fast, const Answer& plain, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(fast.outcome, plain.outcome);
  EXPECT_EQ(fast.count, plain.count);
  EXPECT_EQ(fast.first, plain.first);
  EXPECT_EQ(fast.found, plain.found);
}

std::uint32_t seedOfRun() {
  const char* given = std::getenv("SRCPICK_DIFF_SEED");
  return given ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
}

// The fast paths against the plain path for one pair of markers (936) over
// random pages of each kind.
void compareOnRandomPages(std::mt19937& rng, const std::string& before, const std::string& after,
                          bool stream) {
  const std::size_t partSize = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
  // A 936 page with trail bytes equal to marker bytes and broken pairs.
  const std::string gbkPage = utf8ToGbk(randomPage(rng, {})).release() + randomPage(rng, kGbkOnly);
  const Text gbk936 = checkedGbk(gbkPage);
  SCOPED_TRACE("936 page (hex-free view) '" + textToUtf8(gbk936.view()) + "'");
  expectSame(fastPath(before, after, gbk936.view(), Form::k936, partSize, stream),
             plainPath(before, after, gbk936), "936 page");
  // The same page's bytes as they came, read as a GBK page is read.
  expectSame(fastPath(before, after, gbkPage, Form::kGbkBytes, partSize, stream),
             plainPath(before, after, decodeText(gbkPage, Charset::kGbk).text), "GBK bytes");
  // A UTF-8 page with bytes that are not UTF-8.
  const std::string utf8Page = randomPage(rng, kUtf8Only);
  SCOPED_TRACE("UTF-8 page '" + utf8Page + "'");
  expectSame(fastPath(before, after, utf8Page, Form::kUtf8, partSize, stream),
             plainPath(before, after, utf8ToGbk(utf8Page)), "UTF-8 page");
  // The window's entry point: the spans of the plain path's matches.
  const ExtractRun run = extractRun(gbk936.view(), before, after, {});
  const Answer plain = plainPath(before, after, gbk936);
  std::vector<ExtractSpan> spans;
  for (const auto& [text, offset] : plain.found)
    spans.push_back({offset, static_cast<std::int64_t>(text.size())});
  if (plain.outcome == RegexOutcome::kDone) {
    EXPECT_EQ(run.spans, spans) << "extractRun";
    // A GBK page's bytes through the same entry point, as batch gives them.
    ExtractRunOptions bytes;
    bytes.pageIsGbk = true;
    const ExtractRun raw = extractRun(gbkPage, before, after, bytes);
    const Answer plainRaw = plainPath(before, after, decodeText(gbkPage, Charset::kGbk).text);
    std::vector<ExtractSpan> rawSpans;
    for (const auto& [text, offset] : plainRaw.found)
      rawSpans.push_back({offset, static_cast<std::int64_t>(text.size())});
    EXPECT_EQ(raw.spans, rawSpans) << "extractRun, GBK bytes";
    EXPECT_EQ(std::string(raw.boxes.firstMatch.view()), plainRaw.first) << "extractRun, GBK bytes";
  }
}

TEST(Differential, FastPathsFindWhatThePlainPathFinds) {
  const std::uint32_t seed = seedOfRun();
  std::mt19937 rng(seed);
  for (int round = 0; round < 400 && !HasFailure(); ++round) {
    const std::string before =
        utf8ToGbk(kBefore[std::uniform_int_distribution<std::size_t>(0, kBefore.size() - 1)(rng)]).release();
    const std::string after =
        utf8ToGbk(kAfter[std::uniform_int_distribution<std::size_t>(0, kAfter.size() - 1)(rng)]).release();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (SRCPICK_DIFF_SEED), round " + std::to_string(round) +
                 ", markers '" + textToUtf8(before) + "' '" + textToUtf8(after) + "'");
    compareOnRandomPages(rng, before, after, round % 2 == 1);
  }
}

// Pieces of patterns: what the byte matcher takes, what it must leave to the
// regex, and pieces that make a pattern the dialect refuses or reads its own way.
const std::vector<std::string> kPatternPieces = {
    "id=",   "i",      "d",       "=",    ";",      "\"",  "x",     "\\d", "\\w",  ".",
    "[0-9]", "[a-z]",  "[^;]",    "[?]",  "[A-F_]", "\\.", "*",     "+",   "?",    "{2}",
    "{1,3}", "{2,}",   "*?",      "+?",   "{",      "}",   "]",     "\\s", "(",    ")",
    "|",     "-",      "[\\d-z]", "[-a]", "[a-]",   "\\-", "{3,1}", "k",   "S",    "_",
    "[;\"]", "[\\w.]", "\\?",     "/p/",  "7",      ".*",  "[_-a]", ".+?", ".{2}", ".?"};

TEST(Differential, RandomPatternMarkersFindWhatThePlainPathFinds) {
  const std::uint32_t seed = seedOfRun();
  std::mt19937 rng(seed);
  const auto pattern = [&](int least, int most) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(least, most)(rng);
    for (int i = 0; i < n; ++i)
      text += kPatternPieces[std::uniform_int_distribution<std::size_t>(0, kPatternPieces.size() - 1)(rng)];
    return text;
  };
  for (int round = 0; round < 1000 && !HasFailure(); ++round) {
    // Most markers start with text, as markers people type do.
    const std::string before = (round % 4 ? "id=" : "") + pattern(0, 3);
    const std::string after = pattern(0, 2);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (SRCPICK_DIFF_SEED), round " + std::to_string(round) +
                 ", markers '" + before + "' '" + after + "'");
    compareOnRandomPages(rng, before, after, round % 2 == 1);
  }
}

}  // namespace
}  // namespace srcpick
