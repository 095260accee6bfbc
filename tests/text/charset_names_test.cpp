/*
 * Checks charsetForLabel, which maps a label to a Charset, against charsetName. Every Charset's
 * own name must map back to itself in lower and upper case, and a table of labels must give the
 * charset it names or no charset at all. nameOf turns the optional result into a name or "(none)",
 * so each check compares two strings.
 */
#include "text/charset_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace srcpick {
namespace {

using namespace std::literals;

std::string nameOf(std::optional<Charset> c) { return c ? std::string(charsetName(*c)) : "(none)"; }

// --- labels ------------------------------------------------------------------------

TEST(CharsetLabels, EveryNameIsALabelOfItsOwnInAnyCase) {
  // Each index below kCharsetCount is cast to Charset and taken as one charset.
  for (int i = 0; i < kCharsetCount; ++i) {
    const auto c = static_cast<Charset>(i);
    const std::string name(charsetName(c));
    // An empty name stops this test, since an empty label gives no charset.
    ASSERT_FALSE(name.empty()) << i;
    EXPECT_EQ(nameOf(charsetForLabel(name)), name);
    std::string upper = name;
    // The cast to unsigned char keeps toupper away from negative char values.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(nameOf(charsetForLabel(upper)), name);
  }
}

struct LabelCase {
  std::string label;
  std::string_view charset;  // "(none)": not a label
};

// Cut to 80 characters so long labels keep the test names readable.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << '"' << c.label.substr(0, 80) << '"'; }

class Labels : public testing::TestWithParam<LabelCase> {};

TEST_P(Labels, ReadAsBrowsersReadThem) {
  EXPECT_EQ(nameOf(charsetForLabel(GetParam().label)), GetParam().charset);
}

// Aliases map to one name, white space at either end is trimmed except "\v", and inner space or
// trailing punctuation makes a label unknown.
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

}  // namespace
}  // namespace srcpick
