#include "text/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace srcpick {
namespace {

Bytes raw(std::string_view s) { return Bytes(s); }

TEST(Utf8ToGbk, ChineseAndAscii) {
  EXPECT_EQ(utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(utf8ToGbk("plain <html>"), "plain <html>");
  EXPECT_EQ(utf8ToGbk(""), "");
}

TEST(Utf8ToWide, UnitsWithTerminator) {
  EXPECT_EQ(utf8ToWide("A"), raw(std::string_view("A\0\0\0", 4)));
  EXPECT_EQ(utf8ToWide("\xD6\xD0", 936), raw(std::string_view("\x2D\x4E\0\0", 4)));
  EXPECT_EQ(wideToMultiByte(raw(std::string_view("\x2D\x4E\0\0", 4)), 936), "\xD6\xD0");
  EXPECT_TRUE(utf8ToWide("").empty());
  EXPECT_EQ(wideToMultiByte(Bytes()), "");
}

}  // namespace
}  // namespace srcpick
