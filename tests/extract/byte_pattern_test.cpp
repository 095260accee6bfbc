// Which pattern markers are matched on the page's own bytes, and what happens
// when the byte matcher gives up. That its matches equal the regex's is held
// by the differential test.
#include "extract/byte_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/bound.h"
#include "extract/scan.h"

namespace srcpick {
namespace {

TEST(BytePattern, TakesOnlyPatternsWhoseBytesMatchAsTheirCharacters) {
  struct Case {
    const char* pattern;
    const char* prefixUtf8;  // "" when not taken on UTF-8 text
    bool taken936;
  };
  const std::vector<Case> table = {
      {"id=[0-9].*?;", "id=", true},
      {"href=\"/p/\\d+.*?\"", "href=\"/p/", true},
      {"x\\.y\\w{2,}.*?[;,]", "x.y", true},
      {"id=.*?d", "id=", false},      // in 936 a 'd' may be a trail byte
      {"id=.*?\\d*;", "id=", false},  // the byte after '.' may be a trail byte
      {"id=.*", "id=", true},         // greedy to the line end
      {"id=.+?", "", false},          // one byte is not one character
      {"id=.{2}.*?;", "", false},     // two bytes are not two characters
      {"id=[^;].*?;", "", false},     // a negated class matches characters
      {"id=[?].*?;", "", false},      // '?' stands for what 936 cannot hold
      {"id=\\s.*?;", "", false},      // \s matches line ends
      {"(id)=.*?;", "", false},       // groups are the regex's
      {"\\d+id.*?;", "", false},      // no leading text
      {"i+d=.*?;", "", false},        // the leading text is repeated
      {"id=[\\d-z].*?;", "", false},  // a class escape beside '-'
      {"id={2}.*?;", "id", true},     // a repeated character ends the leading text
      {"id\\=[a-f]{1,3}?.*?;", "id=", true},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.pattern);
    const auto utf8 = BytePattern::of(c.pattern, false);
    ASSERT_EQ(utf8.has_value(), *c.prefixUtf8 != '\0');
    EXPECT_EQ(BytePattern::of(c.pattern, true).has_value(), c.taken936);
    if (utf8) {
      EXPECT_EQ(utf8->prefix().size(), std::string(c.prefixUtf8).size());
    }
  }
}

TEST(BytePattern, GivesUpPastItsBudgetAndTheRegexAnswers) {
  // Each start tries every way of sharing the digits among the \d*: the
  // matcher stops counting and the run falls back to the regex.
  const std::string pattern = "id=\\d*\\d*\\d*x";
  const std::string line = "id=" + std::string(400, '7') + "y\n";
  std::string page;
  for (int i = 0; i < 3; ++i) page += line;
  page += "id=12x;\n";
  const auto p = BytePattern::of(pattern + ".*?;", false);
  ASSERT_TRUE(p);
  EXPECT_FALSE(findAnchored(page, *p, false, [](std::size_t, std::size_t) {}));

  SourceExtraction::Options o;
  o.keepMatches = true;
  o.limits = sourceLimits;
  const SourceExtraction x(pattern, ";", page, o);
  EXPECT_EQ(x.outcome(), RegexOutcome::kDone);
  EXPECT_EQ(x.result().count, 1);
  EXPECT_EQ(std::string(x.result().firstMatch.view()), "id=12x;");
}

}  // namespace
}  // namespace srcpick
