/*
 * Tests the charset layer from labels to decoded text: the charset parameter of a Content-Type
 * value, the <meta> prescan of a body, the order detectCharset takes its sources in, decoding into
 * 936 text, where a zero character ends the text, and PageDecoder fed in pieces. Expected text is
 * written as UTF-16 and turned into 936 bytes by utf16ToText. Results are compared as hex strings
 * so a failure shows the bytes.
 */
#include "text/charset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace srcpick {
namespace {

using namespace std::literals;

// Example: "a<" gives "61 3C ". Each byte takes two digits and a space, plus the terminating zero,
// filling `buf`.
std::string hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

std::string nameOf(std::optional<Charset> c) { return c ? std::string(charsetName(*c)) : "(none)"; }

// --- labels ------------------------------------------------------------------------

TEST(CharsetLabels, EveryNameIsALabelOfItsOwnInAnyCase) {
  // Each index below kCharsetCount is cast to Charset; every name must map back to itself as
  // written and in upper case.
  for (int i = 0; i < kCharsetCount; ++i) {
    const auto c = static_cast<Charset>(i);
    const std::string name(charsetName(c));
    ASSERT_FALSE(name.empty()) << i;
    EXPECT_EQ(nameOf(charsetForLabel(name)), name);
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(nameOf(charsetForLabel(upper)), name);
  }
}

struct LabelCase {
  std::string label;
  std::string_view charset;  // "(none)": not a label
};

// Cut to 80 characters so the long <meta> bodies keep readable test names.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << '"' << c.label.substr(0, 80) << '"'; }

class Labels : public testing::TestWithParam<LabelCase> {};

TEST_P(Labels, ReadAsBrowsersReadThem) {
  EXPECT_EQ(nameOf(charsetForLabel(GetParam().label)), GetParam().charset);
}

// Aliases map to one name, end white space but "\v" is trimmed, and inner space or trailing
// punctuation makes a label unknown.
INSTANTIATE_TEST_SUITE_P(
    Table, Labels,
    testing::Values(LabelCase{"gb2312", "gbk"}, LabelCase{"GB_2312-80", "gbk"}, LabelCase{"x-gbk", "gbk"},
                    LabelCase{"chinese", "gbk"}, LabelCase{" GB2312 ", "gbk"},
                    LabelCase{"\t\n\f\rgbk", "gbk"}, LabelCase{"latin1", "windows-1252"},
                    LabelCase{"ISO-8859-1", "windows-1252"}, LabelCase{"us-ascii", "windows-1252"},
                    LabelCase{"utf8", "utf-8"}, LabelCase{"unicode-1-1-utf-8", "utf-8"},
                    LabelCase{"utf-16", "utf-16le"}, LabelCase{"unicodefffe", "utf-16be"},
                    LabelCase{"big5-hkscs", "big5"}, LabelCase{"sjis", "shift_jis"},
                    LabelCase{"GB18030", "gb18030"}, LabelCase{"hz-gb-2312", "replacement"},
                    LabelCase{"ks_c_5601-1987", "euc-kr"},
                    // Not labels: unknown, spelled otherwise, white space the
                    // standard does not trim, or empty.
                    LabelCase{"utf-7", "(none)"}, LabelCase{"gb 2312", "(none)"},
                    LabelCase{"gbk\v", "(none)"}, LabelCase{"gbk;", "(none)"}, LabelCase{"", "(none)"},
                    LabelCase{"   ", "(none)"}, LabelCase{"\xC7\xA7gbk", "(none)"}));

// --- Content-Type ---------------------------------------------------------------------

class ContentTypes : public testing::TestWithParam<LabelCase> {};

// Here the label field of LabelCase holds a whole Content-Type value.
TEST_P(ContentTypes, CharsetParameter) {
  EXPECT_EQ(nameOf(charsetFromContentType(GetParam().label)), GetParam().charset);
}

// Per the rows: the first nonempty charset parameter counts, quoted values may hold ";" and ",",
// and in joined values the last media type decides whether an earlier charset still applies.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypes,
    testing::Values(LabelCase{"text/html; charset=gbk", "gbk"},
                    LabelCase{"text/html; charset=\"GB2312\"", "gbk"},
                    LabelCase{"TEXT/HTML;CHARSET=Shift_JIS  ", "shift_jis"},
                    LabelCase{"text/html; charset=\"gb\\2312\"", "gbk"},  // a quoted-pair
                    LabelCase{"text/html; q=\"a;charset=big5\"; charset=gbk", "gbk"},
                    LabelCase{"text/html; charset=gbk; charset=big5", "gbk"},  // the first counts
                    LabelCase{"text/html; charset=; charset=big5", "big5"},    // an empty one does not
                    // Joined header values: the last type counts, a charset carries over to its repeat.
                    LabelCase{"text/html; charset=gbk, text/html", "gbk"},
                    LabelCase{"text/html; charset=gbk, text/plain", "(none)"},
                    LabelCase{"text/html; charset=gbk, */*", "gbk"},
                    LabelCase{"text/html; charset=\"a,b\", text/html; charset=big5", "big5"},
                    // Not a charset.
                    LabelCase{"text/html", "(none)"}, LabelCase{"", "(none)"},
                    LabelCase{"charset=gbk", "(none)"},                 // no media type
                    LabelCase{"text/ html; charset=gbk", "(none)"},     // not a type
                    LabelCase{"text/html; charset = gbk", "(none)"},    // "charset " is another name
                    LabelCase{"text/html; charset=utf-7", "(none)"}));  // unknown label

// --- the <meta> prescan ----------------------------------------------------------------

class Metas : public testing::TestWithParam<LabelCase> {};

// Here the label field holds the start of a body.
TEST_P(Metas, Prescan) { EXPECT_EQ(nameOf(charsetFromMeta(GetParam().label)), GetParam().charset); }

// 808 bytes, so a meta right after it ends at byte 826, inside the first 1024.
const std::string kLongComment = "<!--" + std::string(800, 'x') + "-->";

// The two rows of spaces fail for different reasons: after 1010 spaces the tag starts in range but
// ends past byte 1024, after 1024 it starts past it. A meta naming utf-16le gives utf-8, and
// x-user-defined gives windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Table, Metas,
    testing::Values(
        LabelCase{"<meta charset=gbk>", "gbk"}, LabelCase{"<META CharSet='GB2312'>", "gbk"},
        LabelCase{"<html><head><meta charset=\"big5\"/>", "big5"}, LabelCase{"<meta/charset=gbk>", "gbk"},
        LabelCase{"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", "gbk"},
        LabelCase{"<meta content='text/html; charset=\"Shift_JIS\"' http-equiv=content-type>", "shift_jis"},
        LabelCase{"<meta content=\"text/html; charset=gb2312\">", "(none)"},  // no http-equiv
        LabelCase{"<meta http-equiv=refresh content=\"0; charset=gbk\">", "(none)"},
        LabelCase{"<meta charset=gbk charset=big5>", "gbk"},
        LabelCase{"<meta charset=bogus><meta charset=big5>", "big5"},  // an unknown label is passed over
        LabelCase{"<meta charset=utf-16le>", "utf-8"},
        LabelCase{"<meta charset=x-user-defined>", "windows-1252"},
        // What is not a meta: comments, attribute values, other tags.
        LabelCase{"<!-- <meta charset=gbk> --><meta charset=big5>", "big5"},
        LabelCase{"<!--><meta charset=big5>", "big5"}, LabelCase{"<title x='<meta charset=gbk>'>", "(none)"},
        LabelCase{"<metacharset=gbk>", "(none)"},
        LabelCase{"<!doctype html><?xml ?></x><meta charset=euc-kr>", "euc-kr"},
        // The first 1024 bytes only, and a tag cut off by the end is no tag.
        LabelCase{kLongComment + "<meta charset=gbk>", "gbk"},
        LabelCase{std::string(1010, ' ') + "<meta charset=gbk>", "(none)"},
        LabelCase{std::string(1024, ' ') + "<meta charset=gbk>", "(none)"},
        LabelCase{"<meta charset=gbk", "(none)"}, LabelCase{"<!-- <meta charset=gbk>", "(none)"},
        LabelCase{"", "(none)"}));

// --- the order of the sources ------------------------------------------------------------

struct DetectCase {
  // Used as the test name suffix.
  std::string_view name;
  std::string_view body;
  std::string_view contentType;
  std::string_view charset;
  // Which source decided: mark, header, meta or the utf-8 default.
  CharsetSource source;
  // How many bytes of byte order mark to drop before decoding; 0 when no mark decided.
  std::size_t skip;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class Detection : public testing::TestWithParam<DetectCase> {};

// A byte order mark beats the header, the header beats <meta>, and an unknown label at one step
// passes to the next.
TEST_P(Detection, MarkThenHeaderThenMetaThenUtf8) {
  const DetectCase& c = GetParam();
  const CharsetChoice choice = detectCharset(c.body, c.contentType);
  EXPECT_EQ(charsetName(choice.charset), c.charset);
  EXPECT_EQ(choice.source, c.source);
  EXPECT_EQ(choice.skip, c.skip);
}

// A UTF-8 mark is 3 bytes, a UTF-16 mark 2. A header naming utf-16 keeps utf-16le, while a meta
// naming it gives utf-8.
INSTANTIATE_TEST_SUITE_P(
    Table, Detection,
    testing::Values(DetectCase{"utf8_mark", "\xEF\xBB\xBF<meta charset=gbk>", "text/html; charset=big5",
                               "utf-8", CharsetSource::kByteOrderMark, 3},
                    DetectCase{"utf16le_mark", "\xFF\xFE<\0", "text/html; charset=gbk", "utf-16le",
                               CharsetSource::kByteOrderMark, 2},
                    DetectCase{"utf16be_mark", "\xFE\xFF\0<", "", "utf-16be", CharsetSource::kByteOrderMark,
                               2},
                    DetectCase{"header_over_meta", "<meta charset=big5>", "text/html; charset=gbk", "gbk",
                               CharsetSource::kContentType, 0},
                    DetectCase{"unknown_header_label_then_meta", "<meta charset=big5>",
                               "text/html; charset=bogus", "big5", CharsetSource::kMeta, 0},
                    DetectCase{"header_names_utf16", "<\0", "text/html; charset=utf-16", "utf-16le",
                               CharsetSource::kContentType, 0},
                    DetectCase{"nothing", "<html>\xD6\xD0", "text/html", "utf-8", CharsetSource::kDefault, 0},
                    DetectCase{"unknown_everywhere", "<meta charset=bogus>", "text/html; charset=bogus",
                               "utf-8", CharsetSource::kDefault, 0}),
    [](const testing::TestParamInfo<DetectCase>& tc) { return std::string(tc.param.name); });

// --- decoding ---------------------------------------------------------------------------

struct DecodeCase {
  Charset charset;
  std::string_view bytes;
  // Each char16_t is one UTF-16 unit, so a character above U+FFFF is written as one \U escape that
  // becomes two units.
  std::u16string_view chars;  // what the bytes stand for; the 936 text is utf16ToText of it
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << charsetName(c.charset) << ' ' << hex(c.bytes); }

class Decoding : public testing::TestWithParam<DecodeCase> {};

// The expected side goes through utf16ToText, so this checks that decodeText's output matches that
// function's result.
TEST_P(Decoding, To936) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(hex(decodeText(c.bytes, c.charset).text.view()), hex(utf16ToText(c.chars).view()));
}

// Invalid or cut-short input gives U+FFFD per bad sequence; UTF-16 with an odd last byte or an
// unpaired leading surrogate at the end gives one. The replacement charset turns any nonempty
// input into a single U+FFFD and empty input into nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Decoding,
    testing::Values(DecodeCase{Charset::kUtf8,
                               "\xE4\xB8\xAD"
                               "a\xC0",
                               u"\u4E2Da\uFFFD"},
                    DecodeCase{Charset::kGbk, "\xD6\xD0\xCE\xC4<\x80\xFF", u"\u4E2D\u6587<\u20AC\uF8F5"},
                    DecodeCase{Charset::kGbk, "\x81 \xD6", u"\uFFFD \uFFFD"},
                    DecodeCase{Charset::kGb18030, "\xD6\xD0\x81\x30\x81\x30\x95\x32\x82\x36",
                               u"\u4E2D\u0080\U00020000"},
                    DecodeCase{Charset::kBig5, "\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},
                    DecodeCase{Charset::kShiftJis, "\x93\xFA\x96\x7B\xB1", u"\u65E5\u672C\uFF71"},
                    DecodeCase{Charset::kEucJp, "\xC6\xFC\xCB\xDC", u"\u65E5\u672C"},
                    DecodeCase{Charset::kIso2022Jp, "\x1B$BF|K\\\x1B(Ba", u"\u65E5\u672Ca"},
                    DecodeCase{Charset::kEucKr, "\xC7\xD1", u"\uD55C"},
                    DecodeCase{Charset::kUtf16Le, "\x2D\x4E<\0\x3D\xD8\x00\xDE"sv, u"\u4E2D<\U0001F600"},
                    DecodeCase{Charset::kUtf16Le, "\x2D\x4E\x41", u"\u4E2D\uFFFD"},  // an odd byte at the end
                    DecodeCase{Charset::kUtf16Be, "\x4E\x2D\xD8\x3D", u"\u4E2D\uFFFD"},
                    DecodeCase{Charset::kWindows1252, "caf\xE9 \x80", u"caf\u00E9 \u20AC"},
                    DecodeCase{Charset::kKoi8R, "\xF0\xD2\xC9", u"\u041F\u0440\u0438"},
                    DecodeCase{Charset::kXUserDefined, "a\x80", u"a\uF780"},
                    DecodeCase{Charset::kReplacement, "<html>", u"\uFFFD"},
                    DecodeCase{Charset::kReplacement, "", u""}, DecodeCase{Charset::kUtf8, "", u""},
                    DecodeCase{Charset::kBig5, "", u""}));

struct ZeroCase {
  Charset charset;
  std::string_view bytes;
  std::string_view text;
  // Offset in the input bytes of the first zero character; the text stops before it.
  std::size_t zeroAt;
};

void PrintTo(const ZeroCase& c, std::ostream* os) { *os << charsetName(c.charset) << ' ' << hex(c.bytes); }

class ZeroCharacter : public testing::TestWithParam<ZeroCase> {};

TEST_P(ZeroCharacter, EndsTheText) {
  const ZeroCase& c = GetParam();
  const DecodedPage page = decodeText(c.bytes, c.charset);
  EXPECT_EQ(hex(page.text.view()), hex(c.text));
  EXPECT_EQ(page.zeroAt, c.zeroAt);
}

// In UTF-16 the zero is the second unit, so it sits at byte 2. In the GBK row a lead byte followed
// by zero becomes "?", and the zero is at byte 1.
INSTANTIATE_TEST_SUITE_P(Table, ZeroCharacter,
                         testing::Values(ZeroCase{Charset::kUtf8, "ab\0cd"sv, "ab", 2},
                                         ZeroCase{Charset::kGbk, "\xD6\0\xD0"sv, "?", 1},
                                         ZeroCase{Charset::kBig5, "a\0b"sv, "a", 1},
                                         ZeroCase{Charset::kUtf16Le, "a\0\0\0b\0"sv, "a", 2},
                                         ZeroCase{Charset::kUtf16Be, "\0a\0\0\0b"sv, "a", 2},
                                         ZeroCase{Charset::kXUserDefined, "a\0b"sv, "a", 1}));

// 2000 random strings of 0 to 11 pieces, from a fixed seed so a failure repeats; the pieces mix
// valid, cut-short and invalid UTF-8, a mark and a zero.
TEST(Decoding, Utf8IsUtf8ToGbkByteForByte) {
  std::mt19937 rng(8);
  const std::string_view pieces[] = {"a",    "<",        "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC0",
                                     "\x80", "\xE4\xB8", "\xED\xA0\x80", "\xEF\xBB\xBF",     "\xE2\x80\x8B",
                                     "\0"sv};
  for (int i = 0; i < 2000; ++i) {
    std::string s;
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) s += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(hex(decodeText(s, Charset::kUtf8).text.view()), hex(utf8ToGbk(s).view()));
    // decodePage sees a leading mark and drops it, so only such strings skip the second check.
    if (s.starts_with("\xEF\xBB\xBF")) continue;
    ASSERT_EQ(hex(decodePage(s, "text/html").text.view()), hex(utf8ToGbk(s).view()));
  }
}

// Only a leading mark is dropped; a later one becomes "?". A UTF-16LE mark beats a gbk header.
TEST(Decoding, PageDropsItsByteOrderMarkOnly) {
  EXPECT_EQ(decodePage("\xEF\xBB\xBF"
                       "a\xEF\xBB\xBF",
                       "")
                .text,
            "a?");
  EXPECT_EQ(decodePage("\xFF\xFE\x2D\x4E", "text/html; charset=gbk").text, "\xD6\xD0");
  const DecodedPage page = decodePage("\xFE\xFF\0a\0\0"sv, "");
  EXPECT_EQ(page.text, "a");
  // Two mark bytes plus the two bytes of "a" put the zero at offset 4.
  EXPECT_EQ(page.zeroAt, 4u);  // counted in the body, mark included
  // A forced charset decodes the mark like any other character.
  EXPECT_EQ(decodeText("\xEF\xBB\xBF"
                       "a",
                       Charset::kUtf8)
                .text,
            "?a");
}

// The GBK pieces are cut after bytes below 0x40: no lead byte takes one.
TEST(Decoding, NoGbkLeadByteTakesAByteBelow0x40) {
  // Every lead byte from 0x81 to 0xFE with every second byte from 0x01 to 0x3F: the lead becomes
  // "?" and the second byte stays as it is.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int b = 1; b < 0x40; ++b) {
      const std::string s{static_cast<char>(lead), static_cast<char>(b)};
      ASSERT_EQ(checkedGbk(s), "?" + s.substr(1)) << hex(s);
    }
  }
}

// --- piece by piece ----------------------------------------------------------------------

std::string decodeInPieces(std::string_view bytes, Charset charset, const std::vector<std::size_t>& cuts) {
  // Cuts are absolute offsets in ascending order; each piece runs from the previous cut to this
  // one.
  PageDecoder decoder(charset);
  std::string out;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    // `false` lets the decoder hold back a sequence the cut splits until more bytes arrive.
    out += decoder.decode(bytes.substr(from, cut - from), false).view();
    from = cut;
  }
  // `true` marks the end, so any held bytes are decoded or replaced now.
  out += decoder.decode(bytes.substr(from), true).view();
  return out;
}

// Each page ends with a cut-short sequence so the final flush is tested too. Every single cut, and
// a cut at every byte, must give the same hex as one decodeText call.
TEST(PageDecoder, PiecesGiveTheWholeWhereverTheyAreCut) {
  const struct {
    Charset charset;
    std::string_view bytes;
  } pages[] = {
      {Charset::kUtf8, "<p>\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\xC0\x80\xE4\xB8 \xED\xA0\x80\xE4"},
      {Charset::kGbk, "<p>\xD6\xD0\xCE\xC4\x81 \xD6\xD0\x80\xFF\xA1\x40\x81\x7F\xD6"},
      {Charset::kGb18030, "<p>\xD6\xD0\x81\x30\x81\x30\x95\x32\x82\x36\x81\x30\xD6"},
      {Charset::kBig5, "<p>\xA4\xA4\xA4\xE5\xA4 \xA4"},
      {Charset::kShiftJis, "<p>\x93\xFA\x96\x7B\xB1\x93"},
      {Charset::kIso2022Jp, "<p>\x1B$BF|K\\\x1B(Ba\x1B$"},
      {Charset::kUtf16Le, "<\0p\0\x2D\x4E\x3D\xD8\x00\xDE\x3D\xD8<\0\x41"sv},
      {Charset::kUtf16Be, "\0<\x4E\x2D\xD8\x3D\xDE\x00\0\0\0a"sv},
      {Charset::kWindows1252, "caf\xE9 \x80"},
      {Charset::kReplacement, "abc"},
      {Charset::kXUserDefined, "a\x80\0b"sv},
  };
  for (const auto& page : pages) {
    const std::string whole(decodeText(page.bytes, page.charset).text.view());
    for (std::size_t cut = 0; cut <= page.bytes.size(); ++cut) {
      ASSERT_EQ(hex(decodeInPieces(page.bytes, page.charset, {cut})), hex(whole))
          << charsetName(page.charset) << " cut at " << cut;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 0; cut <= page.bytes.size(); ++cut) everyByte.push_back(cut);
    ASSERT_EQ(hex(decodeInPieces(page.bytes, page.charset, everyByte)), hex(whole))
        << charsetName(page.charset);
  }
}

// The first piece is emitted only up to its last byte below 0x40, the space, so "b" and the lead
// byte are held. The second piece completes them and stops at the zero, which is counted from the
// first byte of all input: 4 bytes, then "\xD0c", gives 6. After the zero, later input yields
// nothing.
TEST(PageDecoder, ZeroCountedAcrossPieces) {
  PageDecoder decoder(Charset::kGbk);
  EXPECT_EQ(decoder.decode("a b\xD6", false), "a ");  // cut after the last byte below 0x40
  EXPECT_EQ(decoder.decode("\xD0"
                           "c\0d"sv,
                           false),
            "b\xD6\xD0"
            "c");
  EXPECT_EQ(decoder.zeroAt(), 6u);
  EXPECT_EQ(decoder.decode("more", true), "");
}

}  // namespace
}  // namespace srcpick
