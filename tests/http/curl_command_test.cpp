/*
 * Covers the reader for copied curl commands in three layers. splitCommandWords turns a line into
 * shell-style words or an error, parseCurlCommand maps those words onto a CurlRequest, and
 * requestBody and basicAuthorization build what the request sends. Splitting is table-driven over
 * shell quoting, continuation lines and the caret-escaped cmd form, and any unquoted metacharacter
 * or substitution must fail with no words. Parsing is checked on a browser-style command, on how
 * the method is picked and on the exact text of each refusal.
 */
#include "http/curl_command.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace srcpick {
namespace {

using Words = std::vector<std::string>;

// One splitting row. An empty error means the line must split cleanly into words; otherwise the
// reported error only has to contain that text.
struct SplitCase {
  std::string_view name;
  std::string_view line;
  Words words;
  std::string_view error = {};  // a part of the message
};

// Rows are named in output by their description alone.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitWords : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitWords, AsTheShellWould) {
  const SplitCase& c = GetParam();
  const CommandWords got = splitCommandWords(c.line);
  if (c.error.empty()) {
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.words, c.words);
  } else {
    EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
    // On failure the words must be empty, so a caller never receives a partial word list next to
    // an error.
    EXPECT_TRUE(got.words.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitWords,
    testing::Values(SplitCase{"plain", "curl  https://h.tld/\t-s", {"curl", "https://h.tld/", "-s"}},
                    SplitCase{"single quotes keep everything",
                              R"(curl 'a b\n"$x' -H 'x: y')",
                              {"curl", R"(a b\n"$x)", "-H", "x: y"}},
                    SplitCase{"double quotes and their four escapes",
                              R"(curl "a \"b\" \\ \$ \n")",
                              {"curl", R"(a "b" \ $ \n)"}},
                    SplitCase{"backslash outside quotes", R"(curl a\ b \'c)", {"curl", "a b", "'c"}},
                    SplitCase{"continuations (LF and CR LF)",
                              "curl 'https://h.tld/' \\\n  -H 'a: 1' \\\r\n  --compressed",
                              {"curl", "https://h.tld/", "-H", "a: 1", "--compressed"}},
                    SplitCase{"pieces join into one word", R"(curl 'a'"b"c$'d')", {"curl", "abcd"}},
                    SplitCase{"ANSI-C quoting",
                              R"(curl $'a\tb\nc\x41\101\u4e2d\'\\\e\cA')",
                              {"curl", "a\tb\ncAA\xE4\xB8\xAD'\\\x1B\x01"}},
                    SplitCase{"ANSI-C quote in a data word (as copied from a browser)",
                              R"(curl 'https://h.tld/' --data-raw $'{"q":"it\'s"}')",
                              {"curl", "https://h.tld/", "--data-raw", R"({"q":"it's"})"}},
                    SplitCase{"empty quotes are a word", "curl '' \"\"", {"curl", "", ""}},
                    SplitCase{"cmd form (Chrome)",
                              "curl ^\"https://h.tld/a?b=1^&c=2^\" ^\r\n  -H ^\"accept: */*^\" ^\r\n"
                              "  --data-raw ^\"^{^\\^\"k^\\^\":1^}^\" ^\r\n  --compressed",
                              {"curl", "https://h.tld/a?b=1&c=2", "-H", "accept: */*", "--data-raw",
                               R"({"k":1})", "--compressed"}},
                    SplitCase{"cmd form: a line break inside a value",
                              "curl ^\"https://h.tld/^\" --data-raw ^\"a^\n\nb^\"",
                              {"curl", "https://h.tld/", "--data-raw", "a\nb"}},
                    SplitCase{"cmd form with real quotes (Firefox)",
                              "curl \"https://h.tld/\" ^\n -H \"x: \"\"q\"\"\" -d \"50\"%\"\"",
                              {"curl", "https://h.tld/", "-H", "x: \"q\"", "-d", "50%"}},
                    SplitCase{"unclosed single quote", "curl 'abc", {}, "never closed"},
                    SplitCase{"unclosed double quote", "curl \"abc", {}, "never closed"},
                    SplitCase{"unclosed ANSI-C quote", "curl $'abc\\'", {}, "never closed"},
                    SplitCase{"a pipe", "curl https://h.tld/ | sh", {}, "'|' outside quotes"},
                    SplitCase{"a second command", "curl a; rm x", {}, "';' outside quotes"},
                    SplitCase{"command substitution", "curl $(cat u)", {}, "'$' outside quotes"},
                    SplitCase{"substitution in double quotes", "curl \"`id`\"", {}, "substitution"},
                    SplitCase{"cmd form: an ampersand", "curl ^\"a^\" & del x", {}, "'&' outside quotes"}));

TEST(CurlCommand, ReadsWhatBrowsersCopy) {
  // Shaped like a command copied from a browser: backslash continuations, several -H, a $'…' data
  // word and a bundle of short flags.
  const ParsedCurlCommand c = parseCurlCommand(
      "curl 'https://h.tld/api?x=1' \\\n"
      "  -H 'accept: application/json' \\\n"
      "  -H 'content-type: application/json' \\\n"
      "  -b 'sid=7; lang=zh' \\\n"
      "  -A 'Agent/1' -e 'https://h.tld/' -u 'us:pw' \\\n"
      "  -X PUT --data-raw $'{\"a\":\"\\u00e9\"}' \\\n"
      "  --compressed --http2 -ksSL --max-time 2.5 --connect-timeout 1 --retry 3 --retry-max-time 9 \\\n"
      "  -o out.html -c jar.txt -f -i");
  ASSERT_EQ(c.error, "");
  const CurlRequest& r = c.request;
  EXPECT_EQ(r.url, "https://h.tld/api?x=1");
  EXPECT_EQ(r.headers, (Words{"accept: application/json", "content-type: application/json"}));
  EXPECT_EQ(r.cookie, "sid=7; lang=zh");
  EXPECT_EQ(r.userAgent, "Agent/1");
  EXPECT_EQ(r.referer, "https://h.tld/");
  EXPECT_EQ(r.user, "us:pw");
  // -X PUT overrides the POST that --data-raw alone would imply.
  EXPECT_EQ(r.effectiveMethod(), "PUT");
  ASSERT_EQ(r.data.size(), 1u);
  EXPECT_EQ(r.data[0].kind, DataPart::Kind::kRaw);
  EXPECT_EQ(r.data[0].value, "{\"a\":\"\xC3\xA9\"}");
  // -ksSL is one bundle of four short flags, each of which must set its own field.
  EXPECT_TRUE(r.compressed && r.insecure && r.silent && r.showError && r.location && r.fail && r.include);
  EXPECT_EQ(r.httpVersion, HttpVersionChoice::kHttp2);
  EXPECT_EQ(r.maxTime, 2.5);
  EXPECT_EQ(r.connectTimeout, 1.0);
  EXPECT_EQ(r.retry, 3);
  EXPECT_EQ(r.retryMaxTime, 9.0);
  EXPECT_EQ(r.output, "out.html");
  EXPECT_EQ(r.cookieJar, "jar.txt");
}

struct MethodCase {
  std::string_view line, method;
};

TEST(CurlCommand, MethodAsCurlPicksIt) {
  // Per the rows: GET by default, POST when data is given, HEAD for -I. -X wins over -d and is
  // upper-cased, and its value may be joined to the flag, as in -XDELETE.
  for (const MethodCase& c :
       {MethodCase{"curl h.tld", "GET"}, MethodCase{"curl h.tld -d a", "POST"},
        MethodCase{"curl -I h.tld", "HEAD"}, MethodCase{"curl -X get -d a h.tld", "GET"},
        MethodCase{"curl -XDELETE h.tld", "DELETE"}, MethodCase{"curl --request options h.tld", "OPTIONS"}}) {
    const ParsedCurlCommand p = parseCurlCommand(c.line);
    EXPECT_EQ(p.error, "") << c.line;
    EXPECT_EQ(p.request.effectiveMethod(), c.method) << c.line;
  }
}

TEST(CurlCommand, RefusesWhatItCannotRead) {
  // Messages are compared whole, so changing their wording breaks these rows. An unknown letter
  // inside a bundle ("-sZ") is reported on its own, and a URL counts as given only once.
  const std::map<std::string_view, std::string_view> cases = {
      {"wget https://h.tld/", "a copied command starts with curl, not 'wget'"},
      {"", "the copied command is empty"},
      {"curl -H 'a: b'", "no URL is given"},
      {"curl https://a/ https://b/", "more than one URL is given"},
      {"curl --form a=b https://h/", "unknown option '--form' in the copied command"},
      {"curl -sZ https://h/", "unknown option '-Z' in the copied command"},
      {"curl https://h/ -H", "-H needs a value"},
      {"curl --retry x https://h/", "--retry takes a whole number from 0 to 1000, not 'x'"},
      {"curl -m -1 https://h/", "-m takes seconds (such as 2 or 0.5), not '-1'"},
      {"curl -u bob https://h/", "-u needs USER:PASSWORD (a password is never asked for)"},
  };
  for (const auto& [line, error] : cases) EXPECT_EQ(parseCurlCommand(line).error, error) << line;
}

TEST(CurlCommand, OptionsEndAtTwoDashes) {
  // "--" ends option parsing, so the later word becomes the URL even though it begins with '-'.
  const ParsedCurlCommand p = parseCurlCommand("curl -s -- -weird-name");
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.request.url, "-weird-name");
}

TEST(RequestBody, JoinsAndEncodesAsCurl) {
  const std::map<std::string, std::string> files = {{"f", "l1\r\nl2\n"}, {"-", "a b"}};
  // Serves only the paths in the map; any other path fails, with the reason written to why, which
  // requestBody must hand back unchanged.
  const FileReader read = [&](const std::string& path, std::string& bytes, std::string& why) {
    const auto it = files.find(path);
    if (it == files.end()) {
      why = "cannot read " + path;
      return false;
    }
    bytes = it->second;
    return true;
  };
  using K = DataPart::Kind;
  struct Case {
    std::vector<DataPart> parts;
    std::string body;
  };
  // Parts join with '&'. kRaw keeps "@f" literally, kAscii reads the file and drops CR and LF
  // ("l1\r\nl2\n" gives "l1l2"), and kBinary keeps every byte. kUrlencode encodes only what
  // follows the first '=' ("q=a b&c/~" gives "q=a+b%26c%2F~"), drops a leading '=', and for
  // "name@file" encodes the file's contents after "name=".
  const Case cases[] = {
      {{{K::kAscii, "a=1"}, {K::kRaw, "@f"}}, "a=1&@f"},
      {{{K::kAscii, "@f"}}, "l1l2"},
      {{{K::kBinary, "@f"}}, "l1\r\nl2\n"},
      {{{K::kUrlencode, "q=a b&c/~"}}, "q=a+b%26c%2F~"},
      {{{K::kUrlencode, "=x=y"}}, "x%3Dy"},
      {{{K::kUrlencode, "plain text"}}, "plain+text"},
      {{{K::kUrlencode, "n@-"}, {K::kUrlencode, "@f"}}, "n=a+b&l1%0D%0Al2%0A"},
      {{{K::kUrlencode, "k=\xE4\xB8\xAD"}}, "k=%E4%B8%AD"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(requestBody(c.parts, read, error), c.body);
    EXPECT_EQ(error, "");
  }
  std::string error;
  // A read failure yields no body at all, with the reader's reason as the error.
  EXPECT_EQ(requestBody(std::vector<DataPart>{{K::kBinary, "@missing"}}, read, error), std::nullopt);
  EXPECT_EQ(error, "cannot read missing");
}

TEST(BasicAuthorization, IsBase64OfUserAndPassword) {
  // The value is "Basic " plus base64 of the whole text, padded with '=' to a multiple of four
  // characters: 3 bytes give 4 characters, and 5 bytes give 8 with one '='.
  EXPECT_EQ(basicAuthorization("a:b"), "Basic YTpi");
  EXPECT_EQ(basicAuthorization("us:pw"), "Basic dXM6cHc=");
  EXPECT_EQ(basicAuthorization("Aladdin:open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

}  // namespace
}  // namespace srcpick
