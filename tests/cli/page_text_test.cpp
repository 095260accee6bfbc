#include "cli/page_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace srcpick {
namespace {

// Pages whose pieces could convert differently from the whole if a cut fell
// inside a sequence: ill-formed UTF-8 next to ASCII, characters that 936
// lacks, long runs without any ASCII byte.
std::vector<std::string> trickyPages() {
  using namespace std::string_literals;
  std::vector<std::string> pages = {
      "",
      "plain ASCII <html>\r\n</html>",
      "中文页面 with ASCII 和中文\r\n交替",
      "\xE4\xB8"
      "a\xE4"
      "b\xE4\xB8\xAD",                           // truncated sequences before ASCII
      "\xC0\xC0\x80 \xE0\x20\xC0 \x80\x80\xBF",  // invalid lead, lone trail bytes
      "\xF0\x9F\x98\x80 emoji \xF0\x9F\x98",     // beyond the BMP, and one cut short
      "\xED\xA0\x80 \xC1\xBF \xF4\x90\x80\x80",  // surrogate, overlong, above U+10FFFF
      "\xEF\xBB\xBF"
      "bom\xE2\x80\x8B"
      "zwsp",  // ignorable characters are not dropped
      "\xE2\x82\xAC euro \xC2\xA5 yen \xEF\xA3\xB5",
      "ab\0cd\xE4\xB8\xAD"s,  // cut at the zero byte
  };
  std::string chinese;  // 30 KB without one ASCII byte
  for (int i = 0; i < 10000; ++i) chinese += "\xE4\xB8\xAD";
  pages.push_back(chinese + "a" + chinese);

  std::mt19937 random(936);
  std::string soup;  // random bytes, half of them ASCII
  for (int i = 0; i < 65536; ++i) {
    const auto b = static_cast<char>(random() % 2 ? random() % 0x7F + 1 : random() % 0x80 + 0x80);
    soup += b;
  }
  pages.push_back(soup);
  std::string characters;  // random code points, most BMP, some beyond, all well-formed
  for (int i = 0; i < 20000; ++i) {
    char32_t c = random() % 4 == 0 ? static_cast<char32_t>(random() % 0x7F + 1)
                                   : static_cast<char32_t>(random() % 0x10FF00 + 0x80);
    if (c >= 0xD800 && c <= 0xDFFF) c = 0x4E2D;
    if (c < 0x80) {
      characters += static_cast<char>(c);
    } else if (c < 0x800) {
      characters += static_cast<char>(0xC0 | c >> 6);
      characters += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      characters += static_cast<char>(0xE0 | c >> 12);
      characters += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      characters += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      characters += static_cast<char>(0xF0 | c >> 18);
      characters += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      characters += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      characters += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  pages.push_back(characters);
  return pages;
}

class ShowPage : public testing::TestWithParam<std::size_t> {};

TEST_P(ShowPage, PiecesJoinToTheWholeConversion) {
  const std::size_t pieceSize = GetParam();
  for (const std::string& page : trickyPages()) {
    std::string joined;
    bool emptyPiece = false;
    showPage(
        page,
        [&](std::string_view piece) {
          emptyPiece = emptyPiece || piece.empty();
          joined += piece;
        },
        pieceSize);
    EXPECT_EQ(joined, textToUtf8(utf8ToGbk(page))) << "page of " << page.size() << " bytes";
    EXPECT_FALSE(emptyPiece);
  }
}

INSTANTIATE_TEST_SUITE_P(PieceSizes, ShowPage, testing::Values(1, 2, 3, 5, 64, 4096, std::size_t{1} << 20));

TEST(ShowPage, KeepsPiecesNearTheirSize) {
  const std::string page(10000, 'a');
  std::vector<std::size_t> sizes;
  showPage(
      page, [&](std::string_view piece) { sizes.push_back(piece.size()); }, 1000);
  EXPECT_EQ(sizes, std::vector<std::size_t>(10, 1000));
}

}  // namespace
}  // namespace srcpick
