/*
 * Checks that appendUtf8 appends the UTF-8 form of a code point. The rows cover the first and last
 * value of each length. Surrogates and values past U+10FFFF are no scalar values and are expected
 * to come out as EF BF BD, the form of U+FFFD.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace srcpick {
namespace {

struct Utf8Case {
  std::uint32_t codePoint;
  std::string want;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << "U+" << std::hex << c.codePoint; }

class Utf8Encoder : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Encoder, WritesWellFormedUtf8) {
  // The leading "x" shows that the encoder appends and leaves what is already there.
  std::string out = "x";
  appendUtf8(out, GetParam().codePoint);
  EXPECT_EQ(out, "x" + GetParam().want);
}

// The edges of each length, and every value that is no scalar value.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Encoder,
    testing::Values(Utf8Case{0x0, std::string(1, '\0')}, Utf8Case{0x7F, "\x7F"}, Utf8Case{0x80, "\xC2\x80"},
                    Utf8Case{0x7FF, "\xDF\xBF"}, Utf8Case{0x800, "\xE0\xA0\x80"},
                    Utf8Case{0x4E2D, "\xE4\xB8\xAD"}, Utf8Case{0xD7FF, "\xED\x9F\xBF"},
                    Utf8Case{0xD800, "\xEF\xBF\xBD"}, Utf8Case{0xDFFF, "\xEF\xBF\xBD"},
                    Utf8Case{0xE000, "\xEE\x80\x80"}, Utf8Case{0xFFFF, "\xEF\xBF\xBF"},
                    Utf8Case{0x10000, "\xF0\x90\x80\x80"}, Utf8Case{0x1F600, "\xF0\x9F\x98\x80"},
                    Utf8Case{0x10FFFF, "\xF4\x8F\xBF\xBF"}, Utf8Case{0x110000, "\xEF\xBF\xBD"},
                    Utf8Case{0xFFFFFFFF, "\xEF\xBF\xBD"}));

}  // namespace
}  // namespace srcpick
