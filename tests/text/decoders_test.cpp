/*
 * Tests decodeText, decodePage and the streaming PageDecoder, which turn page bytes in a given
 * Charset into 936 text. Expectations are written as UTF-16 and converted with utf16ToText, so
 * each case states meaning rather than target bytes. Results are compared as hex() strings, so a
 * mismatch shows every byte of both sides. Further tests fix where a zero character cuts the text
 * (zeroAt) and that UTF-8 decoding equals utf8ToGbk. They also cover how byte order marks are
 * handled, and that feeding PageDecoder slices cut anywhere gives the whole-buffer result.
 */
#include "text/decoders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "text/charset.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

using namespace std::literals;

// Writes each byte as two uppercase hex digits and a space, so "a\x80" gives "61 80 ". Reading
// bytes as unsigned char keeps values of 0x80 and up from sign-extending. buf holds three
// characters plus the terminator snprintf writes.
std::string hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// --- decoding ---------------------------------------------------------------------------

struct DecodeCase {
  Charset charset;
  // Raw input. Literals with embedded zero bytes carry the sv suffix so the view keeps its full
  // length.
  std::string_view bytes;
  std::u16string_view chars;  // what the bytes stand for; the 936 text is utf16ToText of it
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << charsetName(c.charset) << ' ' << hex(c.bytes); }

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, To936) {
  const DecodeCase& c = GetParam();
  // Both sides go through hex(), so a failing case prints the decoded bytes and the expected bytes
  // side by side.
  EXPECT_EQ(hex(decodeText(c.bytes, c.charset).text.view()), hex(utf16ToText(c.chars).view()));
}

// Replacement behaviour is fixed here. In GBK, a lead byte followed by a space gives U+FFFD and
// keeps the space, and a lone lead at the end gives U+FFFD. In UTF-16, an odd trailing byte or an
// unpaired high surrogate at the end gives U+FFFD. kReplacement turns any non-empty input into one
// U+FFFD and empty input into empty text.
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
  // Byte offset in the input where the zero character begins, not a count of output characters. In
  // the UTF-16LE case "a\0\0\0b\0" the zero unit starts at byte 2.
  std::size_t zeroAt;
};

void PrintTo(const ZeroCase& c, std::ostream* os) { *os << charsetName(c.charset) << ' ' << hex(c.bytes); }

class ZeroCharacter : public testing::TestWithParam<ZeroCase> {};

TEST_P(ZeroCharacter, EndsTheText) {
  const ZeroCase& c = GetParam();
  // Decoding stops at the first zero character, and text holds only what came before it. In the
  // GBK case the lead D6 is followed by zero, so it decodes to "?" and zeroAt is 1.
  const DecodedPage page = decodeText(c.bytes, c.charset);
  EXPECT_EQ(hex(page.text.view()), hex(c.text));
  EXPECT_EQ(page.zeroAt, c.zeroAt);
}

INSTANTIATE_TEST_SUITE_P(Table, ZeroCharacter,
                         testing::Values(ZeroCase{Charset::kUtf8, "ab\0cd"sv, "ab", 2},
                                         ZeroCase{Charset::kGbk, "\xD6\0\xD0"sv, "?", 1},
                                         ZeroCase{Charset::kBig5, "a\0b"sv, "a", 1},
                                         ZeroCase{Charset::kUtf16Le, "a\0\0\0b\0"sv, "a", 2},
                                         ZeroCase{Charset::kUtf16Be, "\0a\0\0\0b"sv, "a", 2},
                                         ZeroCase{Charset::kXUserDefined, "a\0b"sv, "a", 1}));

TEST(Decoding, Utf8IsUtf8ToGbkByteForByte) {
  // Fixed seed, so a failure repeats on every run. Each string has 0 to 11 pieces mixing valid,
  // truncated, overlong, surrogate-encoded, mark, zero-width and zero-byte input.
  std::mt19937 rng(8);
  const std::string_view pieces[] = {"a",    "<",        "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC0",
                                     "\x80", "\xE4\xB8", "\xED\xA0\x80", "\xEF\xBB\xBF",     "\xE2\x80\x8B",
                                     "\0"sv};
  for (int i = 0; i < 2000; ++i) {
    std::string s;
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) s += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(hex(decodeText(s, Charset::kUtf8).text.view()), hex(utf8ToGbk(s).view()));
    // decodePage removes a leading UTF-8 mark, so its result would differ from utf8ToGbk. Strings
    // that start with one are therefore only checked through decodeText.
    if (s.starts_with("\xEF\xBB\xBF")) continue;
    // A bare text/html content type with no charset must reach the same bytes as the forced UTF-8
    // decode.
    ASSERT_EQ(hex(decodePage(s, "text/html").text.view()), hex(utf8ToGbk(s).view()));
  }
}

TEST(Decoding, PageDropsItsByteOrderMarkOnly) {
  // Only a mark at the very start is removed: the second EF BB BF here decodes to "?". The next
  // lines show that an FF FE mark outranks the gbk named in the content type, and that FE FF
  // selects UTF-16BE.
  EXPECT_EQ(decodePage("\xEF\xBB\xBF"
                       "a\xEF\xBB\xBF",
                       "")
                .text,
            "a?");
  EXPECT_EQ(decodePage("\xFF\xFE\x2D\x4E", "text/html; charset=gbk").text, "\xD6\xD0");
  const DecodedPage page = decodePage("\xFE\xFF\0a\0\0"sv, "");
  EXPECT_EQ(page.text, "a");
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
  // Every lead 0x81..0xFE paired with every byte 1..0x3F. checkedGbk must turn the lead alone into
  // "?" and keep the second byte, so "\x81\x20" becomes "? ".
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int b = 1; b < 0x40; ++b) {
      const std::string s{static_cast<char>(lead), static_cast<char>(b)};
      ASSERT_EQ(checkedGbk(s), "?" + s.substr(1)) << hex(s);
    }
  }
}

// --- piece by piece ----------------------------------------------------------------------

std::string decodeInPieces(std::string_view bytes, Charset charset, const std::vector<std::size_t>& cuts) {
  // Feeds bytes to one decoder in consecutive slices ending at each cut, and passes false for
  // every slice but the last. cuts must be ascending and no larger than bytes.size(), or cut -
  // from wraps around.
  PageDecoder decoder(charset);
  std::string out;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    out += decoder.decode(bytes.substr(from, cut - from), false).view();
    from = cut;
  }
  // The final call with true flushes whatever incomplete character the decoder still holds.
  out += decoder.decode(bytes.substr(from), true).view();
  return out;
}

// Each page ends in a truncated or odd sequence, so the final flush is always exercised.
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
    // First a single cut at every position from 0 to size, empty slices at either end included.
    for (std::size_t cut = 0; cut <= page.bytes.size(); ++cut) {
      ASSERT_EQ(hex(decodeInPieces(page.bytes, page.charset, {cut})), hex(whole))
          << charsetName(page.charset) << " cut at " << cut;
    }
    // Then one slice per byte, so a multi-byte character is always split across calls.
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 0; cut <= page.bytes.size(); ++cut) everyByte.push_back(cut);
    ASSERT_EQ(hex(decodeInPieces(page.bytes, page.charset, everyByte)), hex(whole))
        << charsetName(page.charset);
  }
}

TEST(PageDecoder, ZeroCountedAcrossPieces) {
  PageDecoder decoder(Charset::kGbk);
  // The second call returns the held "b\xD6" joined to "\xD0" and stops before the zero.
  EXPECT_EQ(decoder.decode("a b\xD6", false), "a ");  // cut after the last byte below 0x40
  EXPECT_EQ(decoder.decode("\xD0"
                           "c\0d"sv,
                           false),
            "b\xD6\xD0"
            "c");
  // zeroAt counts every byte fed across calls: 4 bytes of "a b\xD6" plus 2 of "\xD0c" put the zero
  // at 6.
  EXPECT_EQ(decoder.zeroAt(), 6u);
  // Once a zero has been seen, later input yields nothing, even on the final call.
  EXPECT_EQ(decoder.decode("more", true), "");
}

}  // namespace
}  // namespace srcpick
