/*
 * Checks escapeControls against a table of named cases. C0 controls, the zero byte, DEL, and C1
 * controls written as two-byte UTF-8 each become one lowercase \xNN escape. Printable ASCII,
 * backslashes, other UTF-8 and bytes that are not UTF-8 pass through unchanged.
 */
#include "text/controls.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace srcpick {
namespace {

using namespace std::literals;

// One row of the table. name is also returned verbatim as the gtest parameter name, so it must be
// a valid name fragment. in is what escapeControls gets and want is the exact expected string.
struct ControlCase {
  std::string_view name;
  std::string in, want;
};

// Prints only the case name, so failure messages never carry the raw control bytes themselves.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class Controls : public testing::TestWithParam<ControlCase> {};

TEST_P(Controls, BecomeVisible) { EXPECT_EQ(escapeControls(GetParam().in), GetParam().want); }

// ZeroByte needs the s suffix, because a plain literal turned into std::string stops at its zero.
// Literals are split where a hex escape is followed by a hex digit, such as "\x9B" "2J", since
// \x9B2 would be read as one escape. In C1InUtf8 the pair C2 9B escapes to a single \x9b naming
// the code point, not the two bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Controls,
    testing::Values(ControlCase{"TitleSequence", "http://h/\x1b]0;owned\x07x",
                                "http://h/\\x1b]0;owned\\x07x"},
                    ControlCase{"ClearScreen", "\x1b[2J", "\\x1b[2J"},
                    ControlCase{"LineEndsAndTab", "a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
                    ControlCase{"ZeroByte", "a\0b"s, "a\\x00b"}, ControlCase{"Delete", "a\x7f", "a\\x7f"},
                    ControlCase{"C1InUtf8",
                                "\xC2\x9B"
                                "2J\xC2\x80",
                                "\\x9b2J\\x80"},
                    // Kept: printable ASCII, a backslash, UTF-8 beyond C1 (U+00A0, 中),
                    // and bytes that are no UTF-8 at all.
                    ControlCase{"Printable", "a b~\\x41", "a b~\\x41"},
                    ControlCase{"Utf8Kept", "\xC2\xA0\xE4\xB8\xAD", "\xC2\xA0\xE4\xB8\xAD"},
                    ControlCase{"LoneBytesKept",
                                "\xC2"
                                "A\x9B\xFF",
                                "\xC2"
                                "A\x9B\xFF"},
                    ControlCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<ControlCase>& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace srcpick
