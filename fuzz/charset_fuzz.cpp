// Charset detection and decoding over any body and any Content-Type value.
//
// Pinned:
// - the charset found is one of the standard's, named by a label of its own,
//   and only a byte-order mark makes the decoder skip bytes;
// - detection reads no further than the first 1024 bytes;
// - the text is valid code page 936 without a zero byte, at most two bytes
//   for each byte of the body, and ends at a zero byte of the body if early;
// - UTF-8 pages are utf8ToGbk byte for byte, GBK pages checkedGbk;
// - decoding piece by piece gives the same text wherever the pieces are cut.
#include <cstring>
#include <string>

#include "fuzz_util.h"
#include "text/charset.h"
#include "text/codepage.h"

namespace srcpick::fuzz {
namespace {

void checkDecoded(const DecodedPage& page, std::string_view bytes, std::size_t pieceSize) {
  const std::string_view text = page.text.view();
  FUZZ_CHECK(std::memchr(text.data(), 0, text.size()) == nullptr);
  FUZZ_CHECK(text.size() <= 2 * bytes.size());
  FUZZ_CHECK_EQ_TEXT(checkedGbk(text).view(), text);
  if (page.zeroAt) {
    FUZZ_CHECK(*page.zeroAt < bytes.size() && bytes[*page.zeroAt] == '\0');
  }

  PageDecoder decoder(page.charset);
  std::string pieces;
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    pieces += decoder.decode(bytes.substr(at, pieceSize), false).view();
  }
  pieces += decoder.decode({}, true).view();
  FUZZ_CHECK_EQ_TEXT(pieces, text);
  FUZZ_CHECK(decoder.zeroAt() == page.zeroAt);
}

}  // namespace
}  // namespace srcpick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace srcpick;
  using namespace srcpick::fuzz;
  FuzzedDataProvider in(data, size);
  const std::string contentType = in.ConsumeRandomLengthString(256);
  const auto pieceSize = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  const int forced = in.ConsumeIntegralInRange<int>(0, kCharsetCount - 1);
  const std::string body = in.ConsumeRemainingBytesAsString();

  const CharsetChoice choice = detectCharset(body, contentType);
  FUZZ_CHECK(static_cast<int>(choice.charset) < kCharsetCount);
  FUZZ_CHECK(charsetForLabel(charsetName(choice.charset)) == choice.charset);
  const auto bom = byteOrderMark(body);
  FUZZ_CHECK_EQ_INT(choice.skip, choice.source == CharsetSource::kByteOrderMark ? bom->length : 0);
  const CharsetChoice head = detectCharset(std::string_view(body).substr(0, kMetaPrescanBytes), contentType);
  FUZZ_CHECK(head.charset == choice.charset && head.source == choice.source);

  const DecodedPage page = decodePage(body, contentType);
  FUZZ_CHECK(page.charset == choice.charset && page.source == choice.source);
  const std::string_view rest = std::string_view(body).substr(choice.skip);
  DecodedPage unskipped = page;
  if (unskipped.zeroAt) *unskipped.zeroAt -= choice.skip;
  checkDecoded(unskipped, rest, pieceSize);
  if (choice.charset == Charset::kUtf8) FUZZ_CHECK_EQ_TEXT(page.text.view(), utf8ToGbk(rest).view());
  if (choice.charset == Charset::kGbk) FUZZ_CHECK_EQ_TEXT(page.text.view(), checkedGbk(rest).view());

  const auto charset = static_cast<Charset>(forced);
  checkDecoded(decodeText(body, charset), body, pieceSize);
  return 0;
}
