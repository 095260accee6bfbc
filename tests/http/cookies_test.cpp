/*
 * Checks the cookie helpers through table-driven cases. mergeCookies runs on an old and a new
 * cookie text, and both arguments are checked after the call because it rewrites them in place.
 * dropDuplicates must keep the first place of each repeated item, and cookieName, hasCookieName
 * and indexOfText are checked on small inputs. Two further tests cover a 50,000-item merge and
 * values made of multi-byte UTF-8.
 */
#include "http/cookies.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "text/primitives.h"

namespace srcpick {
namespace {

// One merge row: the two inputs, the expected result (which the old text must also equal
// afterwards) and what the new text must hold after the call.
struct MergeCase {
  std::string_view oldBefore, newBefore, merged, newAfter;
};

// Names a failing row by its two inputs only, so gtest output stays short.
void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.oldBefore) << " " << testing::PrintToString(c.newBefore);
}

class MergeCookies : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookies, WritesBothArguments) {
  const auto& c = GetParam();
  Text oldCookies(c.oldBefore), newCookies(c.newBefore);
  const Text result = mergeCookies(oldCookies, newCookies);
  EXPECT_EQ(result, c.merged);
  // mergeCookies writes its result back into the old argument, so after the call it equals the
  // returned value.
  EXPECT_EQ(oldCookies, c.merged);
  // The new argument is rewritten too: its items lose the space after each ';', so "lang=zh;
  // view=list" becomes "lang=zh;view=list".
  EXPECT_EQ(newCookies, c.newAfter);
}

// Per the rows, new items lead and the old items whose names the new text lacks follow. Names
// compare case-sensitively, so "ID" and "id" are both kept. An item whose value is exactly
// "deleted" removes that name, while "deletedness" and a bare "deleted" item stay. Spaces inside
// an item vanish, and a repeated name keeps its first place ("a=1; b=2; a=3" keeps a=1).
INSTANTIATE_TEST_SUITE_P(
    Table, MergeCookies,
    testing::Values(
        MergeCase{"lang=en; uid=7", "lang=zh; view=list", "lang=zh; view=list; uid=7", "lang=zh;view=list"},
        MergeCase{"a=1; b=2; a=3", "b=deleted; c=4; c=4", "c=4; a=1", "b=deleted;c=4;c=4"},
        MergeCase{"", "", "", ""}, MergeCase{"a=1", "", "a=1", ""}, MergeCase{"", "x=1;", "x=1", "x=1;"},
        MergeCase{"msg=hello world", "", "msg=helloworld", ""},
        MergeCase{"ID=1", "id=2", "id=2; ID=1", "id=2"}, MergeCase{"a = 1 ; b=2", "a=9", "a=9; b=2", "a=9"},
        MergeCase{"x=deleted; y=deletedness; deleted", "", "y=deletedness; deleted", ""},
        MergeCase{"a=1;;b=2", "", "a=1; ; b=2", ""}, MergeCase{"a=1", "a=2; a=3", "a=2; a=3", "a=2;a=3"},
        MergeCase{"k=\xA1\xA1v\t", "", "k=v\t", ""}));

struct DropCase {
  std::string_view text, want;
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << testing::PrintToString(c.text); }

class DropDuplicates : public testing::TestWithParam<DropCase> {};

// With "; " as separator, "a;b" is one item and stays whole. A trailing empty item disappears ("a;
// b; " gives "a; b"), while a leading one stays ("; a; " gives "; a").
TEST_P(DropDuplicates, KeepsFirstPlace) { EXPECT_EQ(dropDuplicates(GetParam().text, "; "), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Table, DropDuplicates,
                         testing::Values(DropCase{"a; b; a", "a; b"}, DropCase{"a; b; ", "a; b"},
                                         DropCase{"x; x; x", "x"}, DropCase{"a;b", "a;b"}, DropCase{"", ""},
                                         DropCase{"; a; ", "; a"}));

TEST(CookieHelpers, NamesAndLookups) {
  // cookieName trims surrounding spaces and stops at the first '=', so " a =1=2" gives "a" and
  // "=x" gives an empty name.
  EXPECT_EQ(cookieName(" flag "), "flag");
  EXPECT_EQ(cookieName("=x"), "");
  EXPECT_EQ(cookieName(" a =1=2"), "a");
  const TextArray items = splitText("a=1;B=2", ";");
  EXPECT_TRUE(hasCookieName(items, "B"));
  EXPECT_FALSE(hasCookieName(items, "b"));
  EXPECT_FALSE(hasCookieName({}, ""));
  // indexOfText counts from 1 and returns -1 when the text is absent, including on an empty array.
  EXPECT_EQ(indexOfText({}, "a"), -1);
  EXPECT_EQ(indexOfText(items, "a=1"), 1);
  EXPECT_EQ(indexOfText(items, "B=2"), 2);
}

TEST(MergeCookies, ManyItemsStayLinear) {
  // Thousands of distinct cookies: merging must not walk the list per item.
  std::string many;
  // Each item ends in ';', so the text also ends in one; the count check below shows that this
  // trailing empty piece is not kept as an item.
  for (int i = 0; i < 50000; ++i) many += "c" + std::to_string(i) + "=v;";
  Text oldCookies(many), newCookies("c0=new");
  const Text merged = mergeCookies(oldCookies, newCookies);
  // c0=new replaces the old c0 and moves to the front, and c1 onward follow in their old order.
  EXPECT_EQ(leftText(merged, 15), "c0=new; c1=v; c");
  // 50,000 items: c0 counted once and no empty item from the trailing ';'.
  EXPECT_EQ(splitText(merged, "; ").size(), 50000u);
}

// A value in UTF-8 may end in a byte that 936 reads as a lead byte; the ';'
// and the space after it still part the items.
TEST(MergeCookies, Utf8ValuesKeepTheirItemsApart) {
  Text old("lang=\xE4\xB8\xAD; uid=7"), fresh("name=\xE7\x8E\x8B; sid=7");
  EXPECT_EQ(mergeCookies(old, fresh), "name=\xE7\x8E\x8B; sid=7; lang=\xE4\xB8\xAD; uid=7");
  // As with ASCII values, the new text loses the space after each ';'.
  EXPECT_EQ(fresh, "name=\xE7\x8E\x8B;sid=7");
}

}  // namespace
}  // namespace srcpick
