// The chunked conversion must give exactly what converting the whole text
// gives, whatever the bytes and wherever the chunks fall.
#include "regex/subject_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/codepage.h"

namespace srcpick::regex_internal {
namespace {

// Bytes that stress character boundaries: lead bytes, trail bytes in both
// ranges, bytes that can never be trails, 0x80 and 0xFF.
std::string mixedBytes(std::size_t n, unsigned seed) {
  static constexpr unsigned char kPool[] = {'a',  ' ',  '\n', '\r', '0',  '?',  '@',  'A',  0x7E, 0x7F, 0x80,
                                            0x81, 0xA1, 0xA3, 0xB0, 0xD6, 0xD0, 0xFE, 0xFF, 0x3F, 0x40};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kPool - 1);
  std::string s(n, 'x');
  for (char& c : s) c = static_cast<char>(kPool[pick(rng)]);
  return s;
}

class ChunkedConversion : public testing::TestWithParam<std::size_t> {};

TEST_P(ChunkedConversion, EqualsWholeTextConversion) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const std::string text = mixedBytes(300 + seed * 7, seed);
    const std::u16string whole = textToUtf16(text);
    const WideSubject wide = toUtf16(text, GetParam());
    ASSERT_EQ(wide.units.view(), whole) << "seed " << seed;
    EXPECT_FALSE(wide.hasSurrogates);  // code page 936 lies wholly in the BMP
  }
}

INSTANTIATE_TEST_SUITE_P(ChunkSizes, ChunkedConversion, testing::Values(1, 2, 3, 5, 64, 4096));

TEST(SubjectBuffer, LargeBuffersAreMappedAndStillExact) {
  // Above the size at which buffers get their own mapping.
  const std::string text = mixedBytes(6u << 20, 7);
  const WideSubject wide = toUtf16(text);
  EXPECT_TRUE(wide.units.view() == textToUtf16(text));  // no 12 MB diff on failure
  const auto copy = copyText(text + std::string(9u << 20, 'z'));
  EXPECT_EQ(copy.size(), text.size() + (9u << 20));
  EXPECT_TRUE(copy.view().substr(0, text.size()) == text);
}

TEST(SubjectBuffer, StopsAtTheFirstZeroByte) {
  const std::string text("a\xD6\xD0\0b", 5);
  EXPECT_EQ(toUtf16(text, 1).units.view(), u"a\u4E2D");
  EXPECT_EQ(copyText(text).view(), "a\xD6\xD0");
  EXPECT_EQ(toUtf16("").units.size(), 0u);
  EXPECT_EQ(copyText("").size(), 0u);
}

// The zero byte is looked for chunk by chunk: wherever it falls (first,
// middle or last chunk, at a chunk's edge, right after a lead byte), the
// units are those of the text before it.
class ZeroByteInChunks : public testing::TestWithParam<std::size_t> {};

TEST_P(ZeroByteInChunks, CutsWhereverItFalls) {
  const std::string before = mixedBytes(200, 3);
  for (const std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                               std::size_t{65}, std::size_t{130}, std::size_t{199}, std::size_t{200}}) {
    std::string text = before.substr(0, at) + '\0' + mixedBytes(100, 4) + std::string(1, '\0') + "tail";
    const WideSubject wide = toUtf16(text, GetParam());
    ASSERT_EQ(wide.units.view(), textToUtf16(before.substr(0, at))) << "zero at " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(ChunkSizes, ZeroByteInChunks, testing::Values(1, 7, 64, 4096));

}  // namespace
}  // namespace srcpick::regex_internal
