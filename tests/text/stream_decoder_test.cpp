/*
 * Tests StreamDecoder, which decodes a body that arrives in pieces, against decodePage or
 * decodeText run on the whole body. The stream helper feeds the pieces and then reads the
 * decoder's choice and first zero position. The main test cuts each sample at every offset, and
 * also byte by byte, and requires the same text, charset, source and zeroAt as the whole-body
 * decode. Two smaller tests pin down that output is held back until the charset is known, and how
 * a forced charset behaves.
 */
#include "text/stream_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/charset.h"

namespace srcpick {
namespace {

using namespace std::literals;

// The body cut at `cuts` and decoded piece by piece.
struct Streamed {
  // Everything the decoder returned, joined in order.
  std::string text;
  std::optional<CharsetChoice> choice;
  // Compared with decodePage's zeroAt, which counts from the start of the body, mark included.
  std::optional<std::size_t> zeroAt;
};

// The decoder is taken by value, so each run starts fresh. Cuts must rise and stay within
// body.size(), or substr throws or cut - from wraps.
Streamed stream(StreamDecoder decoder, std::string_view body, const std::vector<std::size_t>& cuts) {
  Streamed out;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    // false: more input follows, so the decoder may keep back bytes it cannot yet decide or
    // complete.
    out.text += decoder.decode(body.substr(from, cut - from), false).view();
    from = cut;
  }
  // The last call passes true, so whatever the decoder still holds comes out here; it may be an
  // empty piece.
  out.text += decoder.decode(body.substr(from), true).view();
  out.choice = decoder.choice();
  out.zeroAt = decoder.zeroAt();
  return out;
}

struct StreamCase {
  const char* name;
  std::string body;
  std::string contentType;
  Charset charset;  // what is decided
  CharsetSource source;
};

// Exactly `size` bytes: the 15-byte doctype followed by spaces. It places later content at a known
// offset, such as 1006 + 18 = 1024 for a meta ending at the edge.
std::string padded(std::size_t size) {
  std::string s = "<!DOCTYPE html>";
  s.resize(size, ' ');
  return s;
}

// Characters of several bytes on every side of each cut, and charset
// decisions near the 1024-byte edge: the pieces give decodePage of the whole.
TEST(StreamDecoder, PiecesGiveTheWholePageWhereverTheBodyIsCut) {
  // Multibyte sequences that cuts will split; the UTF-8 sample ends in a three-byte sequence cut
  // short, so the end of the body also splits a character.
  const std::string gbk = "\xD6\xD0\xCE\xC4\xBC\xDB\xB8\xF1 \x81\x40\xFE\xFE";
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80\xE2\x82\xAC\xE4\xB8";
  // The late_meta, meta_across_the_edge and meta_ending_at_the_edge rows probe the 1024-byte
  // window from both sides: 1100 and 1010 + 18 fall outside and leave utf-8, while 1006 + 18 =
  // 1024 is honoured. The zero rows check that zeroAt counts mark bytes and the 2000 bytes of
  // padding.
  const std::vector<StreamCase> cases = {
      {"gbk_by_meta", "<meta charset=gbk><p>" + gbk + "</p>", "text/html", Charset::kGbk,
       CharsetSource::kMeta},
      {"gbk_by_meta_in_a_long_page", "<meta charset=gb2312>" + gbk + padded(3000) + gbk, "", Charset::kGbk,
       CharsetSource::kMeta},
      {"utf8_by_default", "<p>" + utf8 + padded(1500) + utf8, "", Charset::kUtf8, CharsetSource::kDefault},
      {"mark_before_content_type", "\xEF\xBB\xBF" + utf8, "text/html; charset=gbk", Charset::kUtf8,
       CharsetSource::kByteOrderMark},
      {"utf16le_mark", "\xFF\xFE<\0p\0\x2D\x4E\x3D\xD8\x00\xDE"s, "", Charset::kUtf16Le,
       CharsetSource::kByteOrderMark},
      {"big5_by_content_type", "<p>\xA4\xA4\xA4\xE5</p>", "text/html; charset=big5", Charset::kBig5,
       CharsetSource::kContentType},
      {"gb18030_four_bytes", "\x81\x30\x81\x30\xD6\xD0\x95\x32\x82\x36", "text/html; charset=gb18030",
       Charset::kGb18030, CharsetSource::kContentType},
      {"shift_jis", "\x93\xFA\x96\x7B\xB1\x93", "text/plain; charset=shift_jis", Charset::kShiftJis,
       CharsetSource::kContentType},
      // a <meta> past the first 1024 bytes, or cut by that edge, is not honoured
      {"late_meta", padded(1100) + "<meta charset=gbk>" + gbk, "", Charset::kUtf8, CharsetSource::kDefault},
      {"meta_across_the_edge", padded(1010) + "<meta charset=gbk>" + gbk, "", Charset::kUtf8,
       CharsetSource::kDefault},
      {"meta_ending_at_the_edge", padded(1024 - 18) + "<meta charset=gbk>" + gbk, "", Charset::kGbk,
       CharsetSource::kMeta},
      {"zero_after_the_mark",
       "\xEF\xBB\xBF"
       "ab\0cd"s,
       "", Charset::kUtf8, CharsetSource::kByteOrderMark},
      {"zero_late", padded(2000) + "\xD6\xD0\0\xD6\xD0"s, "text/html;charset=gbk", Charset::kGbk,
       CharsetSource::kContentType},
      {"empty", "", "text/html; charset=gbk", Charset::kGbk, CharsetSource::kContentType},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference; its charset and source are asserted first, so a mismatch below is blamed on
    // streaming and not on the table.
    const DecodedPage whole = decodePage(c.body, c.contentType);
    ASSERT_EQ(whole.charset, c.charset);
    ASSERT_EQ(whole.source, c.source);
    // ASSERT inside the lambda leaves only the lambda; the loop goes on to the next cut, with the
    // `how` text saying which one failed.
    const auto check = [&](const Streamed& got, std::string_view how) {
      ASSERT_EQ(got.text, whole.text.view()) << how;
      ASSERT_TRUE(got.choice) << how;
      EXPECT_EQ(got.choice->charset, whole.charset) << how;
      EXPECT_EQ(got.choice->source, whole.source) << how;
      EXPECT_EQ(got.zeroAt, whole.zeroAt) << how;
    };
    std::vector<std::size_t> everyByte;
    // Cuts at 0 and at size give an empty first or last piece, which must be handled too.
    for (std::size_t cut = 0; cut <= c.body.size(); ++cut) {
      check(stream(StreamDecoder(c.contentType), c.body, {cut}), "cut at " + std::to_string(cut));
      everyByte.push_back(cut);
    }
    // everyByte holds 0..size, so the first piece is empty, each later piece is one byte, and the
    // final call gets nothing.
    check(stream(StreamDecoder(c.contentType), c.body, everyByte), "a byte a piece");
  }
}

// Nothing comes out before the charset is known: a late byte-order mark or
// <meta> could still change it.
TEST(StreamDecoder, WaitsForTheFirstBytes) {
  StreamDecoder d("text/html; charset=gbk");
  // Five bytes and fewer than 1024 in all, so nothing is decided and nothing comes out, even with
  // a header label.
  EXPECT_EQ(d.decode("<p>\xD6\xD0", false), "");
  EXPECT_FALSE(d.choice());
  // The total is now 1105, past the window, so the charset is decided. The held five bytes and the
  // new 1100 come out together; GBK text is already code page 936, so the length is unchanged.
  EXPECT_EQ(d.decode(padded(1100), false).size(), 5u + 1100u);
  ASSERT_TRUE(d.choice());
  EXPECT_EQ(d.choice()->charset, Charset::kGbk);
  EXPECT_EQ(d.decode("x;", false), "x;");  // decided: pieces go straight through
}

// A forced charset is decided from the start and reads a mark as a character.
TEST(StreamDecoder, ForcedCharsetDecodesTheMarkToo) {
  // A UTF-8 mark, a meta naming gbk, a three-byte character, a zero and one more byte; the "s"
  // suffix keeps the zero and the byte after it.
  const std::string body = "\xEF\xBB\xBF<meta charset=gbk>\xE4\xB8\xAD\0x"s;
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    // A forced UTF-8 decoder reads the mark as a character and ignores the meta, at any cut.
    const Streamed got = stream(StreamDecoder(Charset::kUtf8), body, {cut});
    const DecodedPage whole = decodeText(body, Charset::kUtf8);
    EXPECT_EQ(got.text, whole.text.view()) << cut;
    EXPECT_EQ(got.zeroAt, whole.zeroAt) << cut;
    // A forced decoder has a choice at once, and reports it as kDefault.
    EXPECT_EQ(got.choice->source, CharsetSource::kDefault);
  }
}

}  // namespace
}  // namespace srcpick
