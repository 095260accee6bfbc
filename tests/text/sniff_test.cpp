/*
 * Table-driven tests check how a page's charset is found. charsetFromContentType reads the charset
 * parameter of a Content-Type value, and charsetFromMeta prescans the start of a body for a <meta>
 * that names one. detectCharset weighs a byte-order mark, then the header, then the meta, then the
 * UTF-8 default. Each row pairs an input with the expected charset name, compared as text through
 * nameOf. Detection rows also check which source won and how many mark bytes are skipped.
 */
#include "text/sniff.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace srcpick {
namespace {

using namespace std::literals;

// Turns an optional result into a comparable string; "(none)" stands for no charset, so one
// EXPECT_EQ covers both outcomes.
std::string nameOf(std::optional<Charset> c) { return c ? std::string(charsetName(*c)) : "(none)"; }

// A text to read and the charset it names ("(none)": none).
struct LabelCase {
  std::string label;
  // The expected name as charsetName spells it, so a label such as "GB2312" is expected as "gbk".
  std::string_view charset;
};

// gtest prints this for a failing row; the label is cut to 80 characters so the rows of a thousand
// bytes and more stay readable.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << '"' << c.label.substr(0, 80) << '"'; }

// --- Content-Type ---------------------------------------------------------------------

class ContentTypes : public testing::TestWithParam<LabelCase> {};

// A label counts only if charsetForLabel knows it, which is why "utf-7" gives "(none)".
TEST_P(ContentTypes, CharsetParameter) {
  EXPECT_EQ(nameOf(charsetFromContentType(GetParam().label)), GetParam().charset);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContentTypes,
    testing::Values(LabelCase{"text/html; charset=gbk", "gbk"},
                    LabelCase{"text/html; charset=\"GB2312\"", "gbk"},
                    LabelCase{"TEXT/HTML;CHARSET=Shift_JIS  ", "shift_jis"},
                    LabelCase{"text/html; charset=\"gb\\2312\"", "gbk"},  // a quoted-pair
                    LabelCase{"text/html; q=\"a;charset=big5\"; charset=gbk", "gbk"},
                    LabelCase{"text/html; charset=gbk; charset=big5", "gbk"},  // the first counts
                    LabelCase{"text/html; charset=; charset=big5", "big5"},    // an empty one does not
                    // Joined header values: the last type counts, a charset carries over to its repeat.
                    LabelCase{"text/html; charset=gbk, text/html", "gbk"},
                    LabelCase{"text/html; charset=gbk, text/plain", "(none)"},
                    LabelCase{"text/html; charset=gbk, */*", "gbk"},
                    LabelCase{"text/html; charset=\"a,b\", text/html; charset=big5", "big5"},
                    // Not a charset.
                    LabelCase{"text/html", "(none)"}, LabelCase{"", "(none)"},
                    LabelCase{"charset=gbk", "(none)"},                 // no media type
                    LabelCase{"text/ html; charset=gbk", "(none)"},     // not a type
                    LabelCase{"text/html; charset = gbk", "(none)"},    // "charset " is another name
                    LabelCase{"text/html; charset=utf-7", "(none)"}));  // unknown label

// --- the <meta> prescan ----------------------------------------------------------------

class Metas : public testing::TestWithParam<LabelCase> {};

// The prescan looks at the body's bytes only, with no header.
TEST_P(Metas, Prescan) { EXPECT_EQ(nameOf(charsetFromMeta(GetParam().label)), GetParam().charset); }

// 4 + 800 + 3 = 807 bytes, so a meta after it ends at byte 825, inside the first 1024: a long
// comment is skipped whole and does not use up the window.
const std::string kLongComment = "<!--" + std::string(800, 'x') + "-->";

// The edge rows work out as follows: "<meta charset=gbk>" is 18 bytes, so after 1010 spaces it
// ends at 1028, and after 1024 it starts at the edge. Neither is found. The utf-16le row gives
// utf-8 and the x-user-defined row gives windows-1252: a meta can name neither of these charsets
// as itself.
INSTANTIATE_TEST_SUITE_P(
    Table, Metas,
    testing::Values(
        LabelCase{"<meta charset=gbk>", "gbk"}, LabelCase{"<META CharSet='GB2312'>", "gbk"},
        LabelCase{"<html><head><meta charset=\"big5\"/>", "big5"}, LabelCase{"<meta/charset=gbk>", "gbk"},
        LabelCase{"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", "gbk"},
        LabelCase{"<meta content='text/html; charset=\"Shift_JIS\"' http-equiv=content-type>", "shift_jis"},
        LabelCase{"<meta content=\"text/html; charset=gb2312\">", "(none)"},  // no http-equiv
        LabelCase{"<meta http-equiv=refresh content=\"0; charset=gbk\">", "(none)"},
        LabelCase{"<meta charset=gbk charset=big5>", "gbk"},
        LabelCase{"<meta charset=bogus><meta charset=big5>", "big5"},  // an unknown label is passed over
        LabelCase{"<meta charset=utf-16le>", "utf-8"},
        LabelCase{"<meta charset=x-user-defined>", "windows-1252"},
        // What is not a meta: comments, attribute values, other tags.
        LabelCase{"<!-- <meta charset=gbk> --><meta charset=big5>", "big5"},
        LabelCase{"<!--><meta charset=big5>", "big5"}, LabelCase{"<title x='<meta charset=gbk>'>", "(none)"},
        LabelCase{"<metacharset=gbk>", "(none)"},
        LabelCase{"<!doctype html><?xml ?></x><meta charset=euc-kr>", "euc-kr"},
        // The first 1024 bytes only, and a tag cut off by the end is no tag.
        LabelCase{kLongComment + "<meta charset=gbk>", "gbk"},
        LabelCase{std::string(1010, ' ') + "<meta charset=gbk>", "(none)"},
        LabelCase{std::string(1024, ' ') + "<meta charset=gbk>", "(none)"},
        LabelCase{"<meta charset=gbk", "(none)"}, LabelCase{"<!-- <meta charset=gbk>", "(none)"},
        LabelCase{"", "(none)"}));

// --- the order of the sources ------------------------------------------------------------

struct DetectCase {
  // Also the test's name suffix, through the lambda at the end of the instantiation.
  std::string_view name;
  std::string_view body;
  std::string_view contentType;
  std::string_view charset;
  // Which of the four steps decided.
  CharsetSource source;
  // Bytes of byte-order mark that decoding leaves out: 3 for UTF-8, 2 for either UTF-16.
  std::size_t skip;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

class Detection : public testing::TestWithParam<DetectCase> {};

// The rows check the order: a mark beats a header naming another charset, and a header beats a
// meta. A label that is not known at one step falls through to the next. With no known label
// anywhere, the result is utf-8 from kDefault, even when the body holds non-ASCII bytes.
TEST_P(Detection, MarkThenHeaderThenMetaThenUtf8) {
  const DetectCase& c = GetParam();
  const CharsetChoice choice = detectCharset(c.body, c.contentType);
  EXPECT_EQ(charsetName(choice.charset), c.charset);
  EXPECT_EQ(choice.source, c.source);
  EXPECT_EQ(choice.skip, c.skip);
}

// A header label of "utf-16" resolves to utf-16le, with no mark and a skip of 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Detection,
    testing::Values(DetectCase{"utf8_mark", "\xEF\xBB\xBF<meta charset=gbk>", "text/html; charset=big5",
                               "utf-8", CharsetSource::kByteOrderMark, 3},
                    DetectCase{"utf16le_mark", "\xFF\xFE<\0", "text/html; charset=gbk", "utf-16le",
                               CharsetSource::kByteOrderMark, 2},
                    DetectCase{"utf16be_mark", "\xFE\xFF\0<", "", "utf-16be", CharsetSource::kByteOrderMark,
                               2},
                    DetectCase{"header_over_meta", "<meta charset=big5>", "text/html; charset=gbk", "gbk",
                               CharsetSource::kContentType, 0},
                    DetectCase{"unknown_header_label_then_meta", "<meta charset=big5>",
                               "text/html; charset=bogus", "big5", CharsetSource::kMeta, 0},
                    DetectCase{"header_names_utf16", "<\0", "text/html; charset=utf-16", "utf-16le",
                               CharsetSource::kContentType, 0},
                    DetectCase{"nothing", "<html>\xD6\xD0", "text/html", "utf-8", CharsetSource::kDefault, 0},
                    DetectCase{"unknown_everywhere", "<meta charset=bogus>", "text/html; charset=bogus",
                               "utf-8", CharsetSource::kDefault, 0}),
    [](const testing::TestParamInfo<DetectCase>& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace srcpick
