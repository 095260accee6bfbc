/*
 * Checks appendJsonEscaped against a table of cases. Each case appends to a string that already
 * holds "x", so the test also shows that the escape appends rather than replaces. Quotes,
 * backslashes and control bytes are escaped, while UTF-8, "</script>" and DEL pass through
 * unchanged.
 */
#include "cli/output.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace srcpick {
namespace {

struct JsonCase {
  std::string_view in;
  std::string_view out;
};

class JsonEscape : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonEscape, KeepsTheStringValid) {
  std::string out = "x";
  appendJsonEscaped(out, GetParam().in);
  EXPECT_EQ(out, "x" + std::string(GetParam().out));
}

// The explicit length of 3 keeps the trailing zero byte, where the literal alone would stop.
INSTANTIATE_TEST_SUITE_P(Json, JsonEscape,
                         testing::Values(JsonCase{"plain 中文", "plain 中文"},
                                         JsonCase{"a\"b\\c", "a\\\"b\\\\c"},
                                         JsonCase{"\r\n\t\b\f", "\\r\\n\\t\\b\\f"},
                                         JsonCase{std::string_view("\x01\x1f\0", 3), "\\u0001\\u001f\\u0000"},
                                         JsonCase{"</script>\x7f", "</script>\x7f"}));

}  // namespace
}  // namespace srcpick
