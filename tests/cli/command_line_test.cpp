#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace srcpick {
namespace {

ParsedCommandLine parse(const std::vector<std::string_view>& args) { return parseCommandLine(args); }

TEST(CommandLine, FetchTakesEveryOption) {
  const ParsedCommandLine p = parse({"fetch", "-X", "post", "-d", "a=1&b=2", "-H", "X-One: 1",
                                     "--header=X-Two: 2", "-b", "lang=en; uid=7", "-x", "127.0.0.2:3128",
                                     "--no-redirect", "-i", "--raw", "--cookies", "http://h/p"});
  ASSERT_TRUE(p.commandLine) << p.error;
  const FetchOptions& f = p.commandLine->fetch;
  EXPECT_EQ(p.commandLine->command, Command::kFetch);
  EXPECT_EQ(f.url, "http://h/p");
  EXPECT_EQ(f.request.effectiveMethod(), "POST");
  ASSERT_EQ(f.request.data.size(), 1u);
  EXPECT_EQ(f.request.data[0].value, "a=1&b=2");
  EXPECT_EQ(f.request.headers, (std::vector<std::string>{"X-One: 1", "X-Two: 2"}));
  EXPECT_EQ(f.request.cookie, "lang=en; uid=7");
  EXPECT_EQ(f.request.proxy, "127.0.0.2:3128");
  EXPECT_TRUE(f.request.noRedirect && f.include && f.raw && f.printCookies);
}

TEST(CommandLine, FetchTakesTheBodyAndTlsOptions) {
  ParsedCommandLine p = parse({"fetch", "--data-binary", "@f.bin", "--cacert", "ca.pem", "-k", "http://h/"});
  ASSERT_TRUE(p.commandLine) << p.error;
  const CurlRequest& r = p.commandLine->fetch.request;
  ASSERT_EQ(r.data.size(), 1u);
  EXPECT_EQ(r.data[0].value, "@f.bin");
  EXPECT_EQ(r.data[0].kind, DataPart::Kind::kBinary);
  EXPECT_EQ(r.effectiveMethod(), "POST");
  EXPECT_EQ(r.caFile, "ca.pem");
  EXPECT_TRUE(r.insecure);
  p = parse({"fetch", "-d", "@f.txt", "http://h/"});
  ASSERT_TRUE(p.commandLine) << p.error;
  EXPECT_EQ(p.commandLine->fetch.request.data[0].kind, DataPart::Kind::kAscii);
  EXPECT_FALSE(p.commandLine->fetch.request.insecure);
}

TEST(CommandLine, FetchTakesCurlsOptionsAndBundles) {
  ParsedCommandLine p =
      parse({"fetch", "-sSLik", "-XPUT",      "-A",  "Ag/1", "-e",  "http://r/",    "-u",
             "a:b",   "-f",     "--data-raw", "x=1", "-d",   "y=2", "--compressed", "--http2",
             "-o",    "out",    "--retry",    "3",   "-c",   "jar", "--url",        "http://h/"});
  ASSERT_TRUE(p.commandLine) << p.error;
  const FetchOptions& f = p.commandLine->fetch;
  EXPECT_EQ(f.url, "http://h/");
  EXPECT_TRUE(f.request.silent && f.request.showError && f.request.location && f.include &&
              f.request.insecure);
  EXPECT_EQ(f.request.method, "PUT");
  EXPECT_EQ(f.request.userAgent, "Ag/1");
  EXPECT_EQ(f.request.referer, "http://r/");
  EXPECT_EQ(f.request.user, "a:b");
  EXPECT_TRUE(f.request.fail && f.request.compressed);
  EXPECT_EQ(f.request.httpVersion, HttpVersionChoice::kHttp2);
  ASSERT_EQ(f.request.data.size(), 2u);
  EXPECT_EQ(f.request.data[0].kind, DataPart::Kind::kRaw);
  EXPECT_EQ(f.request.output, "out");
  EXPECT_EQ(f.request.retry, 3);
  EXPECT_EQ(f.request.cookieJar, "jar");
  // GET with a body, as curl sends it
  p = parse({"fetch", "-X", "GET", "-d", "x", "u"});
  ASSERT_TRUE(p.commandLine) << p.error;
  EXPECT_EQ(p.commandLine->fetch.request.effectiveMethod(), "GET");
  ASSERT_EQ(p.commandLine->fetch.request.data.size(), 1u);
}

TEST(CommandLine, CopiedCommandLineStandsInPlace) {
  const ParsedCommandLine p =
      parse({"fetch", "--raw", "--curl",
             "curl 'https://h.tld/a' \\\n  -H 'accept: */*' \\\n  --data-raw $'q=\\'1\\'' --compressed", "-H",
             "X-After: 1"});
  ASSERT_TRUE(p.commandLine) << p.error;
  const FetchOptions& f = p.commandLine->fetch;
  EXPECT_EQ(f.url, "https://h.tld/a");
  EXPECT_TRUE(f.raw && f.request.compressed);
  EXPECT_EQ(f.request.headers, (std::vector<std::string>{"accept: */*", "X-After: 1"}));
  ASSERT_EQ(f.request.data.size(), 1u);
  EXPECT_EQ(f.request.data[0].value, "q='1'");
  EXPECT_EQ(f.request.effectiveMethod(), "POST");
}

TEST(CommandLine, FetchDefaultsAreAPlainGet) {
  const ParsedCommandLine p = parse({"fetch", "http://h/"});
  ASSERT_TRUE(p.commandLine) << p.error;
  const FetchOptions& f = p.commandLine->fetch;
  EXPECT_EQ(f.request.effectiveMethod(), "GET");
  EXPECT_FALSE(!f.request.data.empty() || f.request.cookie);
  EXPECT_TRUE(f.request.headers.empty() && f.request.proxy.empty());
  EXPECT_FALSE(f.request.noRedirect || f.include || f.raw || f.printCookies);
}

struct MethodCase {
  std::vector<std::string_view> args;
  std::string_view method;
};

class FetchMethod : public testing::TestWithParam<MethodCase> {};

TEST_P(FetchMethod, IsWorkedOut) {
  const ParsedCommandLine p = parse(GetParam().args);
  ASSERT_TRUE(p.commandLine) << p.error;
  EXPECT_EQ(p.commandLine->fetch.request.effectiveMethod(), GetParam().method);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, FetchMethod,
                         testing::Values(MethodCase{{"fetch", "-X", "GET", "u"}, "GET"},
                                         MethodCase{{"fetch", "-XHEAD", "u"}, "HEAD"},
                                         MethodCase{{"fetch", "--method=Post", "u"}, "POST"},
                                         // as curl: -d alone means POST, -I HEAD
                                         MethodCase{{"fetch", "-d", "x", "u"}, "POST"},
                                         MethodCase{{"fetch", "-I", "u"}, "HEAD"},
                                         MethodCase{{"fetch", "-X", "HEAD", "-d", "x", "u"}, "HEAD"}));

TEST(CommandLine, ExtractTakesMarkersSourceAndOutput) {
  const ParsedCommandLine p = parse({"extract", "page.html", "-B", "id=", "--after", ";", "--json"});
  ASSERT_TRUE(p.commandLine) << p.error;
  const ExtractOptions& e = p.commandLine->extract;
  EXPECT_EQ(e.before, "id=");
  EXPECT_EQ(e.after, ";");
  EXPECT_EQ(e.file, "page.html");
  EXPECT_FALSE(e.url);
  EXPECT_EQ(e.output, ExtractOutput::kJson);
}

TEST(CommandLine, ValuesMayLookLikeOptionsAndOperandsMayFollowDoubleDash) {
  const ParsedCommandLine p = parse({"extract", "-B", "--x", "-A", "-", "--", "--all"});
  ASSERT_TRUE(p.commandLine) << p.error;
  EXPECT_EQ(p.commandLine->extract.before, "--x");
  EXPECT_EQ(p.commandLine->extract.after, "-");
  EXPECT_EQ(p.commandLine->extract.file, "--all");
  EXPECT_EQ(p.commandLine->extract.output, ExtractOutput::kWindow);
}

TEST(CommandLine, ExtractWithoutFileReadsStandardInputOrTheUrl) {
  ParsedCommandLine p = parse({"extract", "-B", "a", "-A", "b", "--count"});
  ASSERT_TRUE(p.commandLine) << p.error;
  EXPECT_FALSE(p.commandLine->extract.file || p.commandLine->extract.url);
  p = parse({"extract", "-Ba", "-Ab", "--url", "http://h/"});
  ASSERT_TRUE(p.commandLine) << p.error;
  EXPECT_EQ(p.commandLine->extract.url, "http://h/");
}

TEST(CommandLine, HelpWinsAndVersionStandsAlone) {
  EXPECT_EQ(parse({"fetch", "-X", "PUT", "--help"}).commandLine->command, Command::kHelp);
  EXPECT_EQ(parse({"-h"}).commandLine->command, Command::kHelp);
  EXPECT_EQ(parse({"--version"}).commandLine->command, Command::kVersion);
  EXPECT_NE(helpText().find("srcpick-cli extract -B BEFORE -A AFTER"), std::string_view::npos);
}

struct BadCase {
  std::vector<std::string_view> args;
  std::string_view error;  // a part of the message
};

class BadCommandLine : public testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsRefusedWithAReason) {
  const ParsedCommandLine p = parse(GetParam().args);
  EXPECT_FALSE(p.commandLine);
  EXPECT_NE(p.error.find(GetParam().error), std::string::npos) << p.error;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadCommandLine,
    testing::Values(BadCase{{}, "no command"}, BadCase{{"get", "u"}, "unknown command 'get'"},
                    BadCase{{"-X", "GET"}, "a command comes first"}, BadCase{{"fetch"}, "needs a URL"},
                    BadCase{{"fetch", ""}, "URL is empty"}, BadCase{{"fetch", "u", "v"}, "one URL"},
                    BadCase{{"fetch", "-X", "A B", "u"}, "-X needs a method name, not 'A B'"},
                    BadCase{{"fetch", "-X", "GET", "-X", "POST", "u"}, "-X is given twice"},
                    BadCase{{"fetch", "--retry", "x", "u"}, "--retry takes a whole number"},
                    BadCase{{"fetch", "--curl", "wget u"},
                            "--curl takes a command line that starts with curl"},
                    BadCase{{"fetch", "--curl", "curl 'u"}, "--curl: a quote (') is never closed"},
                    BadCase{{"fetch", "--curl", "curl --form a=b u"}, "unknown option '--form' for fetch"},
                    BadCase{{"fetch", "--curl", "curl u", "--curl", "curl v"}, "--curl is given twice"},
                    BadCase{{"fetch", "--cacert=", "u"}, "--cacert needs a FILE"},
                    BadCase{{"fetch", "u", "-H"}, "-H needs a value"},
                    BadCase{{"fetch", "--raw=1", "u"}, "--raw takes no value"},
                    BadCase{{"fetch", "-iZ", "u"}, "unknown option '-Z' for fetch"},
                    BadCase{{"fetch", "--count", "u"}, "unknown option '--count' for fetch"},
                    BadCase{{"extract", "-X", "GET", "-B", "a", "-A", "b"},
                            "request options (-X, -d, -H, -b, ...) go with --url"},
                    BadCase{{"extract", "-B", "a", "-A", "b", "-o", "f", "--url", "u"},
                            "unknown option '-o' for extract"},
                    BadCase{{"fetch", "-A", "a", "--user-agent", "b", "u"}, "-A is given twice"},
                    BadCase{{"extract", "-A", ";"}, "-B TEXT"},
                    BadCase{{"extract", "-B", "", "-A", ";"}, "-B TEXT"},
                    BadCase{{"extract", "-B", "id="}, "-A TEXT"},
                    BadCase{{"extract", "-B", "a", "-A", "b", "f", "--url", "u"}, "either FILE or --url"},
                    BadCase{{"extract", "-B", "a", "-A", "b", "f", "g"}, "one FILE"},
                    BadCase{{"extract", "-B", "a", "-A", "b", "--all", "--count"}, "exclude each other"},
                    BadCase{{"extract", "-B", "a", "-A", "b", "--url", ""}, "URL is empty"},
                    BadCase{{"--version", "fetch"}, "takes no arguments"}));

TEST(CommandLine, BatchTakesRequestMarkerAndItsOwnOptions) {
  const std::vector<std::string_view> args = {
      "batch", "-B",         "id=",  "-A",           ";",         "--value", "--all",    "-H",
      "X: 1",  "-x",         "h:1",  "--format",     "tsv",       "-j",      "32",       "--per-host",
      "2",     "--rate",     "2.5",  "--max-time=0", "--journal", "j.jsonl", "--resume", "--shard",
      "2/5",   "--shard-by", "host", "--progress",   "urls.txt"};
  const ParsedCommandLine p = parseCommandLine(args);
  ASSERT_TRUE(p.commandLine) << p.error;
  const CommandLine& c = *p.commandLine;
  EXPECT_EQ(c.command, Command::kBatch);
  EXPECT_EQ(c.extract.before, "id=");
  EXPECT_TRUE(c.extract.value);
  EXPECT_EQ(c.batch.request.headers, std::vector<std::string>{"X: 1"});
  EXPECT_EQ(c.batch.request.proxy, "h:1");
  const BatchSettings& b = c.batch;
  EXPECT_TRUE(b.all);
  EXPECT_EQ(b.format, BatchFormat::kTsv);
  EXPECT_EQ(b.jobs, 32);
  EXPECT_EQ(b.perHost, 2);
  EXPECT_DOUBLE_EQ(b.rate, 2.5);
  EXPECT_EQ(b.request.maxTime, 0);
  EXPECT_EQ(b.journal, "j.jsonl");
  EXPECT_TRUE(b.resume);
  EXPECT_EQ(b.shardIndex, 2);
  EXPECT_EQ(b.shardCount, 5);
  EXPECT_TRUE(b.shardByHost);
  EXPECT_EQ(b.input, "urls.txt");

  const ParsedCommandLine plain = parseCommandLine(std::vector<std::string_view>{"batch"});
  ASSERT_TRUE(plain.commandLine) << plain.error;
  EXPECT_EQ(plain.commandLine->batch.jobs, 16);
  EXPECT_EQ(plain.commandLine->batch.perHost, 4);
  EXPECT_FALSE(plain.commandLine->batch.request.maxTime);  // batch's own 120 s
  EXPECT_FALSE(plain.commandLine->batch.input);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BadCommandLine,
    testing::Values(BadCase{{"batch", "-j", "0"}, "-j takes a number from 1 to 1000"},
                    BadCase{{"batch", "--per-host", "x"}, "--per-host takes a number"},
                    BadCase{{"batch", "--rate", "0"}, "--rate takes a number"},
                    BadCase{{"batch", "--max-time", "-1"}, "takes seconds (such as 2 or 0.5), not '-1'"},
                    BadCase{{"batch", "-c", "jar"}, "batch takes no -c"},
                    BadCase{{"batch", "--shard", "0/3"}, "--shard takes I/N"},
                    BadCase{{"batch", "--shard", "4/3"}, "--shard takes I/N"},
                    BadCase{{"batch", "--shard", "3"}, "--shard takes I/N"},
                    BadCase{{"batch", "--shard-by", "url"}, "host or index"},
                    BadCase{{"batch", "--format", "xml"}, "json, csv or tsv"},
                    BadCase{{"batch", "--resume"}, "--resume needs --journal"},
                    BadCase{{"batch", "-d", "@-"}, "cannot both come from standard input"},
                    BadCase{{"batch", "a", "b"}, "one FILE"}, BadCase{{"batch", "--count"}, "unknown option"},
                    BadCase{{"extract", "-B", "a", "-A", "b", "-0"}, "-0 goes with --all"}));

}  // namespace
}  // namespace srcpick
