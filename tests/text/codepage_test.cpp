/*
 * Tests the code-page conversion functions, which convert between UTF-8, code page 936 and
 * little-endian UTF-16 held in Bytes, in three ways. Hand-written case tables cover ill-formed and
 * edge input. Digests and tables from the included reference file cover the whole code page.
 * Seeded random inputs are compared byte for byte against ICU converters that run with fixed
 * substitution callbacks. Every check against ICU goes through the lazily built icu() singleton,
 * whose two converters all tests share. For that reason each conversion resets its converter
 * before it starts.
 */
#include "text/codepage.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace srcpick {
namespace {

#include "cp936_reference.inc"

using namespace std::literals;

// --- helpers -------------------------------------------------------------------

std::string hex(std::string_view s) {
  // Each byte becomes two uppercase hex digits and a space, so "\xE4\xB8" prints as "E4 B8 ". The
  // buffer holds those three characters plus the terminating zero that snprintf writes.
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// Each UTF-16 unit becomes four hex digits and a space, so a surrogate pair prints as "D83D DE00
// ". Five characters and the terminator fill the six-byte buffer exactly.
std::string hex(std::u16string_view s) {
  std::string out;
  char buf[6];
  for (char16_t u : s) {
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
    out += buf;
  }
  return out;
}

// UTF-16 as Bytes hold it: little-endian units, optionally with the zero unit.
Bytes wideBytes(std::u16string_view units, bool terminated = true) {
  // The low byte goes first, so U+4E2D becomes 2D 4E, followed by 00 00 when terminated. Tests
  // compare conversion results against this exact layout, so the order matters.
  std::string b;
  for (char16_t u : units) {
    b.push_back(static_cast<char>(u & 0xFF));
    b.push_back(static_cast<char>(u >> 8));
  }
  if (terminated) b.append(2, '\0');
  return Bytes(std::move(b));
}

// Plain ICU conversions with the platform's substitutions (U+FFFD for each
// bad input sequence, '?' for each character the target lacks): the
// reference the fast path must match byte for byte.
class IcuReference {
 public:
  // Both converters are opened once in the constructor and kept for the life of the object. The
  // members are initialised in the order they are declared, utf8_ before gbk_.
  IcuReference() : utf8_(open("UTF-8")), gbk_(open("windows-936-2000")) {}

  // Bytes up to the first zero, in `cp` (65001 or 936), as UTF-16.
  std::u16string toUnicode(int cp, std::string_view bytes) const {
    // find returns npos when there is no zero byte, and substr then keeps the whole view. This
    // matches the fast paths, which also stop at the first zero.
    bytes = bytes.substr(0, bytes.find('\0'));
    UConverter* c = converter(cp);
    // With these converters each input byte yields at most one unit: a four-byte UTF-8 sequence
    // gives two, and each bad subpart gives one U+FFFD. The extra slot leaves room for the zero
    // that ICU appends.
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    // The converter is shared across calls, so any partial sequence left by an earlier input is
    // cleared before this input starts.
    ucnv_resetToUnicode(c);
    const int32_t n = ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &err);
    EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }

  // UTF-16 up to the first zero unit, in `cp`.
  std::string fromUnicode(int cp, std::u16string_view units) const {
    units = units.substr(0, units.find(u'\0'));
    UConverter* c = converter(cp);
    // Four bytes per unit is more than either target needs: UTF-8 uses at most three per unit, and
    // 936 at most two. The extra byte is room for ICU's terminator.
    std::string out(units.size() * 4 + 1, '\0');
    UErrorCode err = U_ZERO_ERROR;
    // This clears any pending high surrogate left in the shared converter by an earlier call.
    ucnv_resetFromUnicode(c);
    const int32_t n = ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), units.data(),
                                      static_cast<int32_t>(units.size()), &err);
    EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
    out.resize(static_cast<std::size_t>(n));
    return out;
  }

 private:
  // This deleter lets unique_ptr close each converter when the static reference object is
  // destroyed at program exit.
  struct Closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
  };
  using Ptr = std::unique_ptr<UConverter, Closer>;

  // Only unassigned, illegal and irregular input reach the substitution. Reset, close and clone
  // callbacks rank above UCNV_IRREGULAR and return untouched. Each call writes a single U+FFFD for
  // the one bad sequence that ICU reports.
  static void toU(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                  UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    const UChar fffd = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &fffd, 1, 0, err);
  }
  // Here the substitution is a single '?' for each character or lone surrogate that the target
  // cannot encode. This is why a '?' in the UTF-8 reference marks an unpaired surrogate.
  static void fromU(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                    UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
  }
  // If ucnv_open fails, err already holds the failure, the ICU calls that follow do nothing, and
  // the EXPECT reports the open error.
  static Ptr open(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    Ptr c(ucnv_open(name, &err));
    ucnv_setToUCallBack(c.get(), toU, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(c.get(), fromU, nullptr, nullptr, nullptr, &err);
    EXPECT_TRUE(U_SUCCESS(err)) << name << ": " << u_errorName(err);
    return c;
  }
  // Every code page other than kCodePageUtf8 is served by the 936 converter, so callers pass only
  // those two values.
  UConverter* converter(int cp) const { return cp == kCodePageUtf8 ? utf8_.get() : gbk_.get(); }

  Ptr utf8_, gbk_;
};

// This function-local static is built on first use. Every test and helper then shares the same two
// converters.
const IcuReference& icu() {
  static const IcuReference reference;
  return reference;
}

// --- UTF-8 in: the ill-formed input cases ----------------------------------------

struct Utf8Case {
  // The input, which is converted only up to its first zero byte.
  std::string_view utf8;
  std::u16string_view utf16;  // what utf8ToWide gives, without the zero unit
  std::string_view gbk;       // what utf8ToGbk gives
};

// googletest calls this overload to name a failing parameter. The input is printed in hex so that
// invalid bytes stay readable.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << hex(c.utf8); }

class Utf8Input : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Input, OneReplacementPerMaximalSubpart) {
  const auto& c = GetParam();
  const Bytes wide = utf8ToWide(c.utf8);
  // An empty result must be empty Bytes, not a lone 00 00 terminator. That case is checked apart
  // from the others.
  if (c.utf16.empty()) {
    EXPECT_TRUE(wide.empty()) << hex(wide.view());
  } else {
    EXPECT_EQ(hex(wide.view()), hex(wideBytes(c.utf16).view())) << "input " << hex(c.utf8);
  }
  EXPECT_EQ(hex(utf8ToGbk(c.utf8).view()), hex(c.gbk)) << "input " << hex(c.utf8);
  // The result of utf8ToWide is fed back to 936. Going through UTF-16 must give the same bytes as
  // the direct path, including the '?' substitutions.
  EXPECT_EQ(wideToMultiByte(wide, kCodePageGbk), c.gbk) << "through UTF-16";
}

// Each bad maximal subpart costs one U+FFFD, and one '?' in 936. For example, in E4 E4 B8 AD the
// first E4 is broken off by another lead, so it becomes one U+FFFD, and E4 B8 AD then decodes
// normally. A well-formed character that 936 lacks, such as U+D7FF or U+0080, gives '?' only in
// the 936 column.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Input,
    testing::Values(Utf8Case{"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
                    Utf8Case{"plain <html>", u"plain <html>", "plain <html>"}, Utf8Case{"", u"", ""},
                    // Bytes that never start a sequence, alone or in a row.
                    Utf8Case{"\xC0", u"\uFFFD", "?"}, Utf8Case{"\xC0\xC0\x80", u"\uFFFD\uFFFD\uFFFD", "???"},
                    Utf8Case{"\x80", u"\uFFFD", "?"}, Utf8Case{"\xBF\x80\xBF", u"\uFFFD\uFFFD\uFFFD", "???"},
                    Utf8Case{"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "????"},
                    Utf8Case{"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "?????"},
                    Utf8Case{"a\xFE\xFF"
                             "b",
                             u"a\uFFFD\uFFFD"
                             "b",
                             "a??b"},
                    // A valid start broken off by a byte that cannot follow: that byte
                    // starts afresh.
                    Utf8Case{"\xE0\x20\xC0", u"\uFFFD \uFFFD", "? ?"},
                    Utf8Case{"\xE4\xB8x", u"\uFFFDx", "?x"}, Utf8Case{"\xF0\x9F\x98x", u"\uFFFDx", "?x"},
                    Utf8Case{"\xE4\xE4\xB8\xAD", u"\uFFFD\u4E2D", "?\xD6\xD0"},
                    // Cut short by the end of the text.
                    Utf8Case{"\xC3", u"\uFFFD", "?"}, Utf8Case{"\xE4\xB8", u"\uFFFD", "?"},
                    Utf8Case{"x\xF0\x9F\x98", u"x\uFFFD", "x?"},
                    // Overlong forms.
                    Utf8Case{"\xC0\x80", u"\uFFFD\uFFFD", "??"}, Utf8Case{"\xC1\xBF", u"\uFFFD\uFFFD", "??"},
                    Utf8Case{"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", "???"},
                    Utf8Case{"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD", "???"},
                    Utf8Case{"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD", "????"},
                    Utf8Case{"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", "????"},
                    // Surrogates encoded in UTF-8, alone and as a pair.
                    Utf8Case{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "???"},
                    Utf8Case{"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD", "???"},
                    Utf8Case{"\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "??????"},
                    Utf8Case{"\xED\x9F\xBF", u"\uD7FF", "?"},
                    // Above U+10FFFF.
                    Utf8Case{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "????"},
                    Utf8Case{"\xF4\x8F\xBF\xBF", u"\U0010FFFF", "?"},
                    // The worked example of the Unicode standard (ch. 3, U+FFFD substitution).
                    Utf8Case{"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                             u"a\uFFFD\uFFFD\uFFFD"
                             "b\uFFFD"
                             "c\uFFFD\uFFFD"
                             "d",
                             "a???b?c??d"},
                    // A page that really is 936 text: ASCII survives, the rest is '?'.
                    Utf8Case{"<p>\xD6\xD0\xCE\xC4</p>", u"<p>\uFFFD\uFFFD\uFFFD\uFFFD</p>",
                             "<p>????"
                             "</p>"},
                    // The input ends at its first zero byte.
                    Utf8Case{"a\0\xE4\xB8\xAD"sv, u"a", "a"}, Utf8Case{"\xE4\0\xAD"sv, u"\uFFFD", "?"},
                    Utf8Case{"\0abc"sv, u"", ""},
                    // Well-formed edges.
                    Utf8Case{"\xC2\x80", u"\u0080", "?"}, Utf8Case{"\xE2\x82\xAC", u"\u20AC", "\x80"},
                    Utf8Case{"\xEF\xBB\xBFx", u"\uFEFFx", "?x"},
                    Utf8Case{"\xF0\x9F\x98\x80", u"\U0001F600", "?"}));

// --- UTF-16 to 936: characters the code page lacks ------------------------------

struct ToGbkCase {
  std::u16string_view utf16;
  std::string_view gbk;
};

// The UTF-16 input is printed as hex units so that unpaired surrogates show up in failure output.
void PrintTo(const ToGbkCase& c, std::ostream* os) { *os << hex(c.utf16); }

class ToGbk : public testing::TestWithParam<ToGbkCase> {};

// The same expected bytes are checked through the direct UTF-16 path and through wideToMultiByte,
// both with 936 named and with the default code page.
TEST_P(ToGbk, QuestionMarkForWhatIsMissingNothingDropped) {
  const auto& c = GetParam();
  EXPECT_EQ(hex(utf16ToText(c.utf16).view()), hex(c.gbk)) << hex(c.utf16);
  EXPECT_EQ(wideToMultiByte(wideBytes(c.utf16), kCodePageGbk), c.gbk);
  EXPECT_EQ(wideToMultiByte(wideBytes(c.utf16)), c.gbk) << "the ANSI code page is 936";
  const std::string utf8 = icu().fromUnicode(kCodePageUtf8, c.utf16);
  // An input holding a real '?' would also skip this UTF-8 check, and none of the cases does.
  if (utf8.find('?') == std::string::npos) {  // lone surrogates have no UTF-8 form
    EXPECT_EQ(hex(utf8ToGbk(utf8).view()), hex(c.gbk)) << "from UTF-8";
  }
}

// A u"" literal cannot hold an unpaired surrogate, so these inputs are zero-ended arrays.
// Converting one to u16string_view measures it up to that zero.
const char16_t kLoneHigh[] = {0xD800, 0};
const char16_t kLoneHighThenA[] = {0xD800, u'A', 0};
const char16_t kSwapped[] = {0xDC00, 0xD800, 0};
const char16_t kHighAtEnd[] = {u'a', 0xD83D, 0};

INSTANTIATE_TEST_SUITE_P(
    Table, ToGbk,
    testing::Values(
        ToGbkCase{u"\uFEFF", "?"}, ToGbkCase{u"a\u200Bb", "a?b"}, ToGbkCase{u"\u200D\u2060", "??"},
        ToGbkCase{u"\u00AD", "?"}, ToGbkCase{u"\U0001F600", "?"}, ToGbkCase{u"x\U0001F600y", "x?y"},
        ToGbkCase{u"\uAC00\uD55C", "??"},  // Hangul
        ToGbkCase{u"\u0080\u009F", "??"}, ToGbkCase{u"\uFFFD", "?"},
        // U+0080 inside a block of eight units the ASCII scan takes at once.
        ToGbkCase{u"abcdefg\u0080", "abcdefg?"},
        // Best-fit only (the platform would write A1 A4 and A3 A4): not applied.
        ToGbkCase{u"\u30FB", "?"}, ToGbkCase{u"\u00A5", "?"},
        // Round-trip mappings.
        ToGbkCase{u"\u00B7", "\xA1\xA4"}, ToGbkCase{u"\u3000", "\xA1\xA1"}, ToGbkCase{u"\uFF01", "\xA3\xA1"},
        ToGbkCase{u"\u20AC", "\x80"}, ToGbkCase{u"\uF8F5", "\xFF"},
        // The user-defined area.
        ToGbkCase{u"\uE000", "\xAA\xA1"}, ToGbkCase{u"\uE233", "\xAF\xFE"}, ToGbkCase{u"\uE234", "\xF8\xA1"},
        ToGbkCase{u"\uE4C5", "\xFE\xFE"}, ToGbkCase{u"\uE4C6", "\xA1\x40"}, ToGbkCase{u"\uE765", "\xA7\xA0"},
        // Unpaired surrogates.
        ToGbkCase{kLoneHigh, "?"}, ToGbkCase{kLoneHighThenA, "?A"}, ToGbkCase{kSwapped, "??"},
        ToGbkCase{kHighAtEnd, "a?"},
        // Up to the first zero unit.
        ToGbkCase{u"a\0b"sv, "a"}, ToGbkCase{u"", ""}));

// --- 936 to UTF-16 ---------------------------------------------------------------

struct FromGbkCase {
  std::string_view gbk;
  std::u16string_view utf16;
  // This can differ from gbk where input bytes became U+FFFD, since that is written back as '?'.
  std::string_view back;  // utf16ToText of it
};

void PrintTo(const FromGbkCase& c, std::ostream* os) { *os << hex(c.gbk); }

class FromGbk : public testing::TestWithParam<FromGbkCase> {};

// Decoding the same bytes through utf8ToWide must agree whether 936 is named or the ANSI code page
// is used. When the decoded text is empty, the result is empty Bytes with no terminator.
TEST_P(FromGbk, ReadsAndWritesBack) {
  const auto& c = GetParam();
  const std::u16string wide = textToUtf16(c.gbk);
  EXPECT_EQ(hex(wide), hex(c.utf16)) << "input " << hex(c.gbk);
  EXPECT_EQ(hex(utf16ToText(wide).view()), hex(c.back));
  if (c.utf16.empty()) {
    EXPECT_TRUE(utf8ToWide(c.gbk, kCodePageGbk).empty());
  } else {
    EXPECT_EQ(utf8ToWide(c.gbk, kCodePageGbk), wideBytes(c.utf16));
    EXPECT_EQ(utf8ToWide(c.gbk, kCodePageAnsi), wideBytes(c.utf16));
  }
  EXPECT_EQ(textToUtf8(c.gbk), icu().fromUnicode(kCodePageUtf8, c.utf16));
}

// Valid trail bytes run from 0x40 to 0xFE, without 0x7F, as in the row tests. So in 81 30 81 30
// each 0x81 has no valid trail: it becomes U+FFFD, and the '0' behind it is still read as text.
INSTANTIATE_TEST_SUITE_P(Table, FromGbk,
                         testing::Values(FromGbkCase{"\xD6\xD0\xCE\xC4", u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
                                         FromGbkCase{"\x80", u"\u20AC", "\x80"},
                                         FromGbkCase{"\xFF", u"\uF8F5", "\xFF"},
                                         FromGbkCase{"\xAA\xA1", u"\uE000", "\xAA\xA1"},
                                         FromGbkCase{"\xF8\xA1\xFE\xFE", u"\uE234\uE4C5", "\xF8\xA1\xFE\xFE"},
                                         FromGbkCase{"\xA1\x40\xA7\xA0", u"\uE4C6\uE765", "\xA1\x40\xA7\xA0"},
                                         // A trail byte in the ASCII range belongs to its character.
                                         FromGbkCase{"\x81\x40\x81\x7E", u"\u4E02\u4E8A", "\x81\x40\x81\x7E"},
                                         // A lead byte with nothing valid behind it is one U+FFFD, written
                                         // back as '?'; the byte after it is read afresh, never swallowed.
                                         FromGbkCase{"\x81", u"\uFFFD", "?"},
                                         FromGbkCase{"a\xFE", u"a\uFFFD", "a?"},
                                         FromGbkCase{"\x81\x20", u"\uFFFD ", "? "},
                                         FromGbkCase{"\x81\x7F", u"\uFFFD\x7F", "?\x7F"},
                                         FromGbkCase{"\x81\x30\x81\x30",
                                                     u"\uFFFD"
                                                     "0\uFFFD"
                                                     "0",
                                                     "?0?0"},
                                         FromGbkCase{"\x81\xFF", u"\uFFFD\uF8F5", "?\xFF"},
                                         FromGbkCase{"\x81\x0A", u"\uFFFD\n", "?\n"},
                                         FromGbkCase{"\xD6\xD0\x81", u"\u4E2D\uFFFD", "\xD6\xD0?"},
                                         // The input ends at its first zero byte.
                                         FromGbkCase{"\xD6\0\xD0"sv, u"\uFFFD", "?"},
                                         FromGbkCase{"ab\0cd"sv, u"ab", "ab"}, FromGbkCase{"", u"", ""}));

// --- the whole code page ---------------------------------------------------------

uint32_t fnv1a(std::u16string_view units) {
  // This is 32-bit FNV-1a over the bytes of each unit. The bytes are taken low then high, the same
  // order wideBytes stores.
  uint32_t h = 0x811C9DC5u;
  for (char16_t u : units) {
    // Each unit is split into its low and high byte, and both bytes are mixed in, so units that
    // differ only in their high byte still change the hash.
    for (unsigned b : {u & 0xFFu, static_cast<unsigned>(u >> 8)}) h = (h ^ b) * 0x01000193u;
  }
  return h;
}

std::string pairText(unsigned lead, unsigned trail) {
  // The string is built from the two bytes through its initializer-list constructor.
  return {static_cast<char>(lead), static_cast<char>(trail)};
}

// Each row is 190 pairs: trails 0x40 to 0xFE are 191 values, less 0x7F. The size check proves that
// every pair decodes to exactly one unit before the row's digest is compared.
TEST(CodePage936, EveryRowReadsAsTheWindowsTable) {
  for (const auto& [lead, digest] : kCp936RowDigests) {
    std::string row;
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail != 0x7F) row += pairText(lead, trail);
    }
    const std::u16string units = textToUtf16(row);
    ASSERT_EQ(units.size(), 190u) << "lead " << std::hex << lead;
    EXPECT_EQ(fnv1a(units), digest) << "lead 0x" << std::hex << lead;
  }
  // Each single byte from the reference list must decode to exactly its listed unit.
  for (const auto& [byte, unit] : kCp936HighSingles) {
    EXPECT_EQ(textToUtf16(std::string(1, static_cast<char>(byte))), std::u16string(1, unit));
  }
}

// 126 leads (0x81 to 0xFE) times 190 trails gives 23940 pairs. Each must decode to one real
// character and encode back to the same pair, and the set catches two pairs that decode to one
// unit.
TEST(CodePage936, EveryDoubleByteCharacterRoundTrips) {
  std::string all;
  std::set<char16_t> seen;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string pair = pairText(lead, trail);
      const std::u16string u = textToUtf16(pair);
      ASSERT_EQ(u.size(), 1u) << hex(pair);
      ASSERT_NE(u[0], u'\uFFFD') << hex(pair);
      EXPECT_EQ(utf16ToText(u), pair) << hex(pair) << " -> " << hex(u);
      seen.insert(u[0]);
      all += pair;
    }
  }
  EXPECT_EQ(seen.size(), 23940u) << "two pairs read as the same character";
  // The same in one go, through the long-run paths.
  EXPECT_EQ(utf16ToText(textToUtf16(all)), all);
  EXPECT_EQ(utf8ToGbk(textToUtf8(all)), all);
}

TEST(CodePage936, BestFitIsNeverApplied) {
  // Each character in the best-fit list must become '?' both from UTF-16 and from UTF-8.
  for (char16_t u : kCp936BestFitOnly) {
    const std::u16string one(1, u);
    EXPECT_EQ(utf16ToText(one), "?") << hex(one);
    EXPECT_EQ(utf8ToGbk(icu().fromUnicode(kCodePageUtf8, one)), "?") << hex(one);
  }
}

// Surrogates are skipped because a lone surrogate unit cannot round-trip. Any character that does
// not become "?" must decode back to itself, and the count of such characters must be exact.
TEST(CodePage936, EveryBmpCharacterRoundTripsOrBecomesOneQuestionMark) {
  int mapped = 0;
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::u16string one(1, static_cast<char16_t>(c));
    const Text t = utf16ToText(one);
    if (t == "?") continue;
    ++mapped;
    EXPECT_EQ(textToUtf16(t), one) << hex(one) << " -> " << hex(t.view());
  }
  EXPECT_EQ(mapped, 23940 + 2);  // every pair, the euro sign and U+F8F5
}

// The tables are compiled in, generated from ICU's converter when the
// program is built: every byte, every byte pair and every BMP character
// still reads and writes as that converter has it.
TEST(CodePage936, BuiltInTablesAreIcus) {
  // The zero byte is left out because both sides stop at it. Trails run from 0x01 to 0xFF, so
  // invalid pairs are compared too. ASSERT stops at the first mismatch, which keeps a broken table
  // from flooding the log.
  for (unsigned lead = 0x01; lead <= 0xFF; ++lead) {
    const std::string one(1, static_cast<char>(lead));
    ASSERT_EQ(textToUtf16(one), icu().toUnicode(kCodePageGbk, one)) << hex(one);
    if (lead < 0x80) continue;
    for (unsigned trail = 0x01; trail <= 0xFF; ++trail) {
      const std::string pair = pairText(lead, trail);
      ASSERT_EQ(textToUtf16(pair), icu().toUnicode(kCodePageGbk, pair)) << hex(pair);
    }
  }
  for (char32_t c = 0x01; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::u16string one(1, static_cast<char16_t>(c));
    ASSERT_EQ(utf16ToText(one), icu().fromUnicode(kCodePageGbk, one)) << hex(one);
  }
}

// --- utf8ToWide / wideToMultiByte ---------------------------------------------------

TEST(WideConversions, UnitsTerminatorAndCodePages) {
  // In this layout "A" is the unit 41 00 followed by the terminator 00 00. An input starting with
  // a zero byte converts nothing and so gives empty Bytes.
  EXPECT_EQ(utf8ToWide("A"), Bytes("A\0\0\0"sv));
  EXPECT_EQ(utf8ToWide("\xD6\xD0", kCodePageGbk), Bytes("\x2D\x4E\0\0"sv));
  EXPECT_EQ(utf8ToWide("\xD6\xD0", kCodePageAnsi), Bytes("\x2D\x4E\0\0"sv));
  EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80"), Bytes("\x3D\xD8\x00\xDE\0\0"sv));
  EXPECT_TRUE(utf8ToWide("").empty());
  EXPECT_TRUE(utf8ToWide("\0A"sv).empty());

  EXPECT_EQ(wideToMultiByte(Bytes("\x2D\x4E\0\0"sv), kCodePageGbk), "\xD6\xD0");
  EXPECT_EQ(wideToMultiByte(Bytes("\x2D\x4E\0\0"sv)), "\xD6\xD0");
  EXPECT_EQ(wideToMultiByte(Bytes("\x2D\x4E\0\0"sv), kCodePageUtf8), "\xE4\xB8\xAD");
  EXPECT_EQ(wideToMultiByte(Bytes("\x3D\xD8\x00\xDE\0\0"sv), kCodePageUtf8), "\xF0\x9F\x98\x80");
  // The lone unit D800 is followed by 'A', so in UTF-8 the surrogate becomes '?' and 'A' is kept.
  EXPECT_EQ(wideToMultiByte(Bytes("\x00\xD8\x41\x00\0\0"sv), kCodePageUtf8), "?A");
  EXPECT_EQ(wideToMultiByte(Bytes()), "");
  EXPECT_EQ(wideToMultiByte(Bytes("\0\0"sv)), "");
  // Read up to the first zero unit; a missing terminator or an odd last byte
  // does not make it read past the end.
  EXPECT_EQ(wideToMultiByte(Bytes("A\0\0\0B\0\0\0"sv)), "A");
  EXPECT_EQ(wideToMultiByte(Bytes("A\0B\0"sv)), "AB");
  EXPECT_EQ(wideToMultiByte(Bytes("A\0B"sv)), "A");
  // A zero byte inside a unit is not a zero unit.
  EXPECT_EQ(wideToMultiByte(Bytes("\x00\x4E\0\0"sv), kCodePageUtf8), "\xE4\xB8\x80");
}

// Every code page outside the handled ones gives an empty result in both directions, including
// negative values and values close to the known ones.
TEST(WideConversions, UnknownCodePageGivesEmpty) {
  for (int cp : {1252, 932, 65000, -1, 1}) {
    EXPECT_TRUE(utf8ToWide("A", cp).empty()) << cp;
    EXPECT_EQ(wideToMultiByte(Bytes("A\0\0\0"sv), cp), "") << cp;
  }
}

// The prefix lengths place the pair at unit offsets around 4096 and 8192. With 4095 'a's, for
// example, the high surrogate is unit 4095 and the low surrogate is unit 4096. In 936 the pair
// becomes one '?', not two.
TEST(WideConversions, SurrogatePairAcrossReadChunks) {
  // The UTF-16 bytes are read in chunks; a pair must survive any split.
  for (std::size_t lead : {4094u, 4095u, 4096u, 8191u}) {
    std::u16string units(lead, u'a');
    units += u"\U0001F600z";
    const std::string want = std::string(lead, 'a') + "\xF0\x9F\x98\x80z";
    EXPECT_EQ(wideToMultiByte(wideBytes(units), kCodePageUtf8), want) << lead;
    EXPECT_EQ(wideToMultiByte(wideBytes(units), kCodePageGbk), std::string(lead, 'a') + "?z") << lead;
  }
  // A high surrogate that really is the last unit stays unpaired.
  std::u16string units(4096, u'a');
  // The buffer is not terminated, so the high surrogate is the final unit and can find no partner.
  // It becomes one '?' after the 4095 'a's.
  units.back() = 0xD83D;
  EXPECT_EQ(wideToMultiByte(wideBytes(units, false), kCodePageUtf8), std::string(4095, 'a') + "?");
}

// --- fast path against plain ICU -------------------------------------------------

// A number in [lo, hi], from a fixed seed.
class Pick {
 public:
  // mt19937 gives the same sequence for a given seed. The range is inclusive at both ends, as
  // uniform_int_distribution defines it.
  explicit Pick(uint32_t seed) : rng_(seed) {}
  uint32_t operator()(uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng_);
  }

 private:
  std::mt19937 rng_;
};

// Characters above the BMP become a pair. For example, U+1F600 gives 0xD7C0 + 0x7D = D83D and
// 0xDC00 | 0x200 = DE00, the same units the UTF-16 tests expect.
std::u16string utf16Of(char32_t c) {
  if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
  return {static_cast<char16_t>(0xD7C0 + (c >> 10)), static_cast<char16_t>(0xDC00 | (c & 0x3FF))};
}

// Random byte strings made of pieces that meet every branch: ASCII runs (long
// ones too), well-formed UTF-8 of any plane, 936 pairs, stray bytes, cut-off
// sequences and the odd zero byte.
std::string randomBytes(Pick& pick, std::size_t pieces) {
  // Choices 4 to 6 take three in ten pieces for well-formed UTF-8. Choice 9 adds a zero byte once
  // in 21 times and otherwise adds nothing.
  std::string s;
  auto bytePair = [&](uint32_t lo, uint32_t hi, uint32_t lo2, uint32_t hi2) {
    s.push_back(static_cast<char>(pick(lo, hi)));
    s.push_back(static_cast<char>(pick(lo2, hi2)));
  };
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (pick(0, 9)) {
      case 0:
        // The run repeats one printable character 1 to 40 times, which is long enough to reach a
        // block-wise ASCII scan.
        s.append(pick(1, 40), static_cast<char>(pick(0x20, 0x7E)));
        break;
      case 1:
        s.push_back(static_cast<char>(pick(1, 0x7F)));
        break;
      case 2:
        s.push_back(static_cast<char>(pick(0x80, 0xFF)));
        break;
      case 3:
        bytePair(0x81, 0xFE, 0x40, 0xFE);
        break;
      case 4:
      case 5:
      case 6: {
        // One in four characters is drawn from anywhere above U+007F, and the rest from the CJK
        // block that 936 covers well.
        char32_t c = pick(0, 3) == 0 ? pick(0x80, 0x10FFFF) : pick(0x4E00, 0x9FFF);
        // Surrogate values are swapped for U+FFFD, because ICU would write '?' for them and that
        // would not be UTF-8 of the chosen character.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        std::string u = icu().fromUnicode(kCodePageUtf8, utf16Of(c));
        // One in five characters is truncated to 1 up to its full size. Keeping the full size
        // leaves the character intact.
        if (pick(0, 4) == 0) u.resize(pick(1, static_cast<uint32_t>(u.size())));  // cut short
        s += u;
        break;
      }
      case 7:
        bytePair(0xC0, 0xFF, 0x80, 0xBF);
        break;
      case 8:
        // A three- or four-byte lead with one continuation byte. Depending on the draw this gives
        // a cut-off sequence, an overlong form, a surrogate or a value above U+10FFFF.
        bytePair(0xE0, 0xF4, 0x80, 0xBF);
        break;
      default:
        if (pick(0, 20) == 0) s.push_back('\0');
        break;
    }
  }
  return s;
}

// Units at the edges of the ranges the fast paths tell apart.
constexpr char16_t kEdges[] = {0x01,   0x7F,   0x80,   0x81,   0xFF,   0x100,  0x7FF,
                               0x800,  0x7FFF, 0x8000, 0xD7FF, 0xD800, 0xDBFF, 0xDC00,
                               0xDFFF, 0xE000, 0xF8F5, 0xFEFF, 0xFFFD, 0xFFFE, 0xFFFF};

std::u16string randomUnits(Pick& pick, std::size_t n) {
  std::u16string s;
  auto unit = [&](uint32_t lo, uint32_t hi) { s.push_back(static_cast<char16_t>(pick(lo, hi))); };
  for (std::size_t i = 0; i < n; ++i) {
    switch (pick(0, 7)) {
      case 0:
        s.append(pick(1, 30), static_cast<char16_t>(pick(0x20, 0x7E)));
        break;
      case 1:
        unit(0x4E00, 0x9FFF);
        break;
      case 2:
        unit(0x80, 0xFFFF);
        break;
      case 3:
        // The comma operator runs the high-surrogate draw before the low one, so this always
        // appends a well-ordered pair.
        unit(0xD800, 0xDBFF), unit(0xDC00, 0xDFFF);
        break;
      case 4:
        unit(0xD800, 0xDFFF);
        break;
      case 5:
        // This stops at U+E765, the last user-defined code that the ToGbk table maps.
        unit(0xE000, 0xE765);
        break;
      case 6:
        s.push_back(kEdges[pick(0, std::size(kEdges) - 1)]);
        break;
      default:
        // A zero unit appears once in 401 draws and cuts the input short for every conversion
        // under test.
        pick(0, 400) == 0 ? s.push_back(0) : unit(1, 0x7F);
        break;
    }
  }
  return s;
}

void expectSameAsIcu(std::string_view s) {
  const IcuReference& ref = icu();
  // Both readings of the same bytes are taken from ICU, one as UTF-8 and one as 936. Each fast
  // path is checked against whichever reading applies to it.
  const std::u16string fromUtf8 = ref.toUnicode(kCodePageUtf8, s);
  const std::u16string fromGbk = ref.toUnicode(kCodePageGbk, s);
  ASSERT_EQ(hex(utf8ToGbk(s).view()), hex(ref.fromUnicode(kCodePageGbk, fromUtf8))) << "input " << hex(s);
  const Bytes wide = utf8ToWide(s);
  ASSERT_EQ(wide, fromUtf8.empty() ? Bytes() : wideBytes(fromUtf8)) << "input " << hex(s);
  ASSERT_EQ(hex(textToUtf16(s)), hex(fromGbk)) << "input " << hex(s);
  // checkedGbk must equal the 936 reading encoded back again, so every undecodable byte comes out
  // as '?'.
  ASSERT_EQ(hex(checkedGbk(s).view()), hex(ref.fromUnicode(kCodePageGbk, fromGbk))) << "input " << hex(s);
  // Exactly the room it promises to need: a unit more would overflow under ASan.
  std::vector<char16_t> room(s.size());
  // The function is given one unit of room per input byte. The ASSERT checks that the count it
  // reports covers exactly ICU's units.
  const std::size_t written = textToUtf16Into(s, room.data());
  ASSERT_EQ(hex(std::u16string_view(room.data(), written)), hex(fromGbk)) << "input " << hex(s);
  ASSERT_EQ(utf8ToWide(s, kCodePageGbk), fromGbk.empty() ? Bytes() : wideBytes(fromGbk))
      << "input " << hex(s);
  ASSERT_EQ(textToUtf8(s), ref.fromUnicode(kCodePageUtf8, fromGbk)) << "input " << hex(s);
}

void expectSameAsIcu(std::u16string_view w) {
  const IcuReference& ref = icu();
  const std::string gbk = ref.fromUnicode(kCodePageGbk, w);
  ASSERT_EQ(hex(utf16ToText(w).view()), hex(gbk)) << "input " << hex(w);
  // The buffer is left unterminated, so wideToMultiByte must stop at its end or at an inner zero
  // unit, in both the 936 and UTF-8 modes.
  ASSERT_EQ(wideToMultiByte(wideBytes(w, false)), gbk) << "input " << hex(w);
  ASSERT_EQ(wideToMultiByte(wideBytes(w, false), kCodePageUtf8), ref.fromUnicode(kCodePageUtf8, w))
      << "input " << hex(w);
}

TEST(FastPath, SameAsPlainIcuOnRandomBytes) {
  // Inputs have 0 to 23 pieces, so empty and very short strings are covered. An ASSERT inside the
  // helper returns only from the helper, so HasFatalFailure ends the loop after the first
  // mismatch.
  Pick pick(936);
  for (int i = 0; i < 4000; ++i) {
    expectSameAsIcu(randomBytes(pick, pick(0, 23)));
    if (HasFatalFailure()) return;
  }
  // Long inputs cross the output buffer and read-chunk boundaries.
  for (int i = 0; i < 6; ++i) {
    std::string s = randomBytes(pick, 6000);
    // The zero bytes are removed so the whole long input is converted rather than stopping at the
    // first zero.
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    expectSameAsIcu(s);
    if (HasFatalFailure()) return;
  }
}

TEST(FastPath, SameAsPlainIcuOnRandomUtf16) {
  // A separate seed gives UTF-16 inputs independent of the byte test. As above, the loop ends at
  // the first fatal failure from the helper.
  Pick pick(65001);
  for (int i = 0; i < 4000; ++i) {
    expectSameAsIcu(randomUnits(pick, pick(0, 23)));
    if (HasFatalFailure()) return;
  }
  for (int i = 0; i < 6; ++i) {
    std::u16string w = randomUnits(pick, 6000);
    // Zero units are removed for the same reason, so all 6000 pieces are converted in one call.
    w.erase(std::remove(w.begin(), w.end(), u'\0'), w.end());
    expectSameAsIcu(w);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace srcpick
