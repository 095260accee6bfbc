// srcpick-cli extract, run as a program: from a file and from standard input,
// every output form, every exit code, and the twin table of what the window
// shows.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/test_servers.h"
#include "support/twin_cases.h"

namespace srcpick::test {
namespace {

using namespace std::string_literals;

// Builds the window's count sentence in UTF-8, as the command line prints it. For example,
// sentence(3) puts 3 between the sentence's two halves.
std::string sentence(int count) {
  return "你获取的匹配文本数量为" + std::to_string(count) + "个。谢谢你的使用！";
}

// The number in a count sentence.
int countIn(const std::string& sentenceText) {
  // Reads the number starting at the first digit, so a sentence holding 12 gives 12. A sentence
  // with no digit makes substr throw.
  const std::size_t digits = sentenceText.find_first_of("0123456789");
  return std::stoi(sentenceText.substr(digits));
}

class ExtractCli : public testing::Test {
 protected:
  // Writes the content byte for byte into the fixture's temporary directory and returns its path.
  // This lets a case run from a file as well as from standard input.
  std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = (dir_.path() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // gtest builds a new fixture for each test, so each test gets its own directory.
  TempDir dir_ = TempDir::make();
};

// --- the twin property: the command line prints what the window shows ------

class TwinTable : public ExtractCli, public testing::WithParamInterface<TwinCase> {};

// Each twin case gives the two markers, the source and what the window's two boxes hold. The
// command must print the first match and the count sentence, one per line, and exit 0 when the
// sentence counts at least one match, else 1.
TEST_P(TwinTable, FromAFilePrintsTheWindowsTwoBoxes) {
  const TwinCase& c = GetParam();
  const Ran r = runCli({"extract", "-B", c.before, "-A", c.after, writeFile("source.html", c.source)});
  EXPECT_EQ(r.out, c.match + "\n" + c.sentence + "\n");
  EXPECT_EQ(r.exitCode, countIn(c.sentence) > 0 ? 0 : 1) << r.err;
}

// The same case is fed through standard input with no file argument, and must print the same two
// lines.
TEST_P(TwinTable, FromStandardInputPrintsTheSame) {
  const TwinCase& c = GetParam();
  const Ran r = runCli({"extract", "-B", c.before, "-A", c.after}, {.input = c.source});
  EXPECT_EQ(r.out, c.match + "\n" + c.sentence + "\n");
}

TEST_P(TwinTable, CountPrintsTheNumberOfTheSentence) {
  const TwinCase& c = GetParam();
  // A lone - names standard input. With --count, the two lines are replaced by the bare number
  // from the window's sentence.
  const Ran r = runCli({"extract", "--count", "-B", c.before, "-A", c.after, "-"}, {.input = c.source});
  EXPECT_EQ(r.out, std::to_string(countIn(c.sentence)) + "\n");
}

// Makes one test per twin case from loadTwinCases, named by twinCaseName.
INSTANTIATE_TEST_SUITE_P(Extract, TwinTable, testing::ValuesIn(loadTwinCases()), twinCaseName);

// --- output forms -------------------------------------------------------------

TEST_F(ExtractCli, AllPrintsEveryMatchThenTheSentence) {
  // -B ID= finds both id= and Id=, so the markers match without regard to case. The third match
  // comes after CR LF and holds a Chinese value.
  const Ran r = runCli({"extract", "-B", "ID=", "-A", ";", "--all"}, {.input = "id=1;中文Id=2;\r\nid=三;x"});
  EXPECT_EQ(r.out, "id=1;\nId=2;\nid=三;\n" + sentence(3) + "\n");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ExtractCli, JsonGivesTextsAndByteOffsetsInThe936Text) {
  // "中" takes two bytes in 936, so the first match starts at byte 2; the
  // second follows the 7-byte match and CR LF.
  const Ran r = runCli({"extract", "-B", "id=", "-A", ";", "--json"}, {.input = "中id=\"a\";\r\nid=\\b\t;"});
  // The texts come out as UTF-8, with quote, backslash and tab escaped for JSON. The offsets are
  // still counted in the 936 bytes.
  EXPECT_EQ(r.out, R"({"charset": "utf-8", "matches": [{"text": "id=\"a\";", "offset": 2}, )"
                   R"({"text": "id=\\b\t;", "offset": 11}], "count": 2})"
                   "\n");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ExtractCli, ValueTakesTheMarkersOffInEveryForm) {
  // In 936 each Chinese character takes two bytes, so the first match covers bytes 0 to 9 and the
  // empty-valued one starts at 11. The candidate holding a newline is no match, so the last match
  // starts at 32, giving three in all.
  const std::string page = "价格：12元 价格：元 价格：3\n4元 价格：5元";
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  // Each row adds options to the same command. With -0 each value ends in a zero byte instead of a
  // newline, the empty value leaves a lone zero byte, and no sentence follows.
  const std::vector<Case> cases = {
      {{}, "12\n" + sentence(3) + "\n"},
      {{"--all"}, "12\n\n5\n" + sentence(3) + "\n"},
      {{"--all", "-0"}, std::string("12\0\0005\0", 6)},
      {{"--json"},
       R"({"charset": "utf-8", "matches": [{"text": "价格：12元", "value": "12", "offset": 0}, )"
       R"({"text": "价格：元", "value": "", "offset": 11}, )"
       R"({"text": "价格：5元", "value": "5", "offset": 32}], "count": 3})"
       "\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"extract", "-B", "价格：", "-A", "元", "--value"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ran r = runCli(args, {.input = page});
    // On failure the row's options are printed, which tells the rows apart.
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.options);
    EXPECT_EQ(r.exitCode, 0);
  }
  // Without --value, -0 ends whole matches with the zero byte.
  EXPECT_EQ(runCli({"extract", "-B", "id=", "-A", ";", "--all", "--null"}, {.input = "id=1;id=2;"}).out,
            std::string("id=1;\0id=2;\0", 12));
  // -0 without --all exits with 2.
  EXPECT_EQ(runCli({"extract", "-B", "id=", "-A", ";", "-0"}, {.input = "id=1;"}).exitCode, 2);
}

TEST_F(ExtractCli, JsonWithoutMatchIsAnEmptyList) {
  // With no match, the output is still valid JSON, with an empty list and a zero count, and the
  // exit code is 1, as in the other forms.
  const Ran r = runCli({"extract", "-B", "id=", "-A", ";", "--json"}, {.input = "nothing"});
  EXPECT_EQ(r.out, "{\"charset\": \"utf-8\", \"matches\": [], \"count\": 0}\n");
  EXPECT_EQ(r.exitCode, 1);
}

// A file or standard input is read as a saved page: its byte-order mark, its
// <meta>, else UTF-8; --charset overrides them.
struct LocalCharsetCase {
  const char* name;
  std::string source;
  // Extra options placed after --json, such as --charset.
  std::vector<std::string> options;
  std::string json;
  // Lets gtest print a case by its name alone.
  friend void PrintTo(const LocalCharsetCase& c, std::ostream* os) { *os << c.name; }
};

class LocalCharsets : public ExtractCli, public testing::WithParamInterface<LocalCharsetCase> {};

// Runs the case first from standard input, then with the same bytes saved as page.html and named
// as the file. Both runs must print the same JSON.
TEST_P(LocalCharsets, FileAndStandardInputAlike) {
  const LocalCharsetCase& c = GetParam();
  std::vector<std::string> args = {"extract", "-B", "价格：", "-A", "元", "--json"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  EXPECT_EQ(runCli(args, {.input = c.source}).out, c.json);
  args.push_back(writeFile("page.html", c.source));
  EXPECT_EQ(runCli(args).out, c.json);
}

const std::string kGbkPrice =
    "\xBC\xDB\xB8\xF1\xA3\xBA"
    "12\xD4\xAA";  // 价格：12元

// The charset field names the encoding the source was read as, and offsets count bytes in the 936
// text. So the 18-character meta tag puts the match at 18, the big5 one at 19, and a byte-order
// mark is dropped and counts for nothing. --charset GB2312 overrides the big5 meta and is reported
// as gbk. Undeclared GBK bytes read as UTF-8 match nothing.
INSTANTIATE_TEST_SUITE_P(
    Extract, LocalCharsets,
    testing::Values(
        LocalCharsetCase{
            "meta_gbk",
            "<meta charset=gbk>" + kGbkPrice,
            {},
            R"({"charset": "gbk", "matches": [{"text": "价格：12元", "offset": 18}], "count": 1})"
            "\n"},
        LocalCharsetCase{
            "utf8_mark_dropped",
            "\xEF\xBB\xBF价格：12元",
            {},
            R"({"charset": "utf-8", "matches": [{"text": "价格：12元", "offset": 0}], "count": 1})"
            "\n"},
        LocalCharsetCase{
            "utf16le_mark",
            "\xFF\xFE\xF7\x4E\x3C\x68\x1A\xFF"
            "1\0"
            "2\0\x43\x51"s,
            {},
            R"({"charset": "utf-16le", "matches": [{"text": "价格：12元", "offset": 0}], "count": 1})"
            "\n"},
        LocalCharsetCase{"no_declaration_is_utf8",
                         kGbkPrice,
                         {},
                         R"({"charset": "utf-8", "matches": [], "count": 0})"
                         "\n"},
        LocalCharsetCase{
            "forced_over_meta",
            "<meta charset=big5>" + kGbkPrice,
            {"--charset", "GB2312"},
            R"({"charset": "gbk", "matches": [{"text": "价格：12元", "offset": 19}], "count": 1})"
            "\n"}),
    [](const testing::TestParamInfo<LocalCharsetCase>& tc) { return std::string(tc.param.name); });

TEST_F(ExtractCli, BigInputThroughAPipe) {
  std::string page;
  // The input is 200000 lines of roughly thirty bytes each, several megabytes in all. The count
  // reaches 200000 only if the whole pipe is read.
  for (int i = 0; i < 200000; ++i) page += "<li>中文 id=" + std::to_string(i) + "; x</li>\r\n";
  const Ran r = runCli({"extract", "-B", "id=", "-A", ";", "--count"}, {.input = page});
  EXPECT_EQ(r.out, "200000\n");
  EXPECT_EQ(r.exitCode, 0);
}

// --- what the window would not show, told on standard error ------------------

TEST_F(ExtractCli, ZeroByteCutsTheSourceLikeTheWindowAndSaysSo) {
  // The zero byte sits right after id=1;, which is 5 bytes long. The text stops there, so only one
  // match is counted, and standard error names that offset.
  const Ran r = runCli({"extract", "-B", "id=", "-A", ";", writeFile("z.html", "id=1;\0id=2;"s)});
  EXPECT_EQ(r.out, "id=1;\n" + sentence(1) + "\n");
  EXPECT_NE(r.err.find("zero byte at byte offset 5"), std::string::npos) << r.err;
}

TEST_F(ExtractCli, RejectedPatternIsNoMatchWithAReason) {
  // A lone ( is not a valid regular expression, which shows the before marker is used as a
  // pattern. The window then shows an empty first box and a zero count, and the exit code is 1.
  const Ran r = runCli({"extract", "-B", "(", "-A", ";"}, {.input = "a(b;"});
  EXPECT_EQ(r.out, "\n" + sentence(0) + "\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not a valid regular expression"), std::string::npos) << r.err;
}

TEST_F(ExtractCli, EmptySourceHasNoMatch) {
  // An empty file reads without error and gives the no-match output with exit 1.
  const Ran r = runCli({"extract", "-B", "a", "-A", "b", writeFile("empty.html", "")});
  EXPECT_EQ(r.out, "\n" + sentence(0) + "\n");
  EXPECT_EQ(r.exitCode, 1);
}

// A search stopped by its bound: exit 4 and the reason, and no count, which
// would read as a real zero. The pattern backtracks without end on every line.
TEST_F(ExtractCli, StoppedSearchSaysSoInEveryForm) {
  std::string page;
  // The 200 lines each hold 30 a's and a c, so the pattern (a+)+b has a great many ways to split
  // every run before it fails.
  for (int i = 0; i < 200; ++i) page += std::string(30, 'a') + "c\n";
  page += "b";  // so the engine cannot tell at once that no match is possible
  struct Form {
    const char* option;
    std::string out;
  };
  // --count and --all print nothing, and JSON gives a null count with the reason. The plain form
  // still prints the window's empty box and zero sentence. Every form exits 4.
  for (const Form& form :
       {Form{"--count", ""},
        Form{"--json", R"({"charset": "utf-8", "matches": [], "count": null, "stopped": "time"})"
                       "\n"},
        Form{"--all", ""}, Form{"", "\n" + sentence(0) + "\n"}}) {
    std::vector<std::string> args{"extract", "-B", "(a+)+b", "-A", "c"};
    // The empty option stands for the plain form, so nothing is added.
    if (*form.option) args.emplace_back(form.option);
    const Ran r = runCli(args, {.input = page});
    EXPECT_EQ(r.exitCode, 4) << form.option;
    EXPECT_EQ(r.out, form.out) << form.option;
    EXPECT_NE(r.err.find("took too long"), std::string::npos) << r.err;
  }
}

// --- errors -----------------------------------------------------------------------

TEST_F(ExtractCli, UnreadableFileIsAnError) {
  // A missing file and a directory both exit 2. The second message carries the system's text for a
  // directory.
  Ran r = runCli({"extract", "-B", "a", "-A", "b", (dir_.path() / "missing.html").string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
  r = runCli({"extract", "-B", "a", "-A", "b", dir_.path().string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;
}

TEST_F(ExtractCli, OutputThatCannotBeWrittenIsAnError) {
  const std::string file = writeFile("page.html", "id=1;");
  for (const char* options : {"--count", "--json", "--all", ""}) {
    // The shell sends standard output to /dev/full, where every write fails for lack of space.
    // Each form, including the plain one given by the empty option, must report the failed write
    // and exit 2.
    const Ran r = runProgram("/bin/sh", {"-c", std::string(SRCPICK_CLI_PATH) + " extract -B id= -A ';' " +
                                                   options + " " + file + " > /dev/full"});
    EXPECT_EQ(r.exitCode, 2) << options;
    EXPECT_NE(r.err.find("srcpick-cli: cannot write the output: No space left on device"), std::string::npos)
        << r.err;
  }
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
  friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageErrors : public testing::TestWithParam<UsageCase> {};

// Each case, whether for extract or fetch, must exit 2 and print nothing on standard output.
// Standard error must hold the message prefixed with the program name and the pointer to --help.
TEST_P(UsageErrors, ExitWithTwoAndPointAtHelp) {
  const Ran r = runCli(GetParam().args, {.input = "id=1;"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("srcpick-cli: " + GetParam().message), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Try 'srcpick-cli --help'."), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, UsageErrors,
    testing::Values(
        UsageCase{"no_arguments", {}, "no command given"},
        UsageCase{"no_before", {"extract", "-A", ";"}, "extract needs a text before the value"},
        UsageCase{"empty_after", {"extract", "-B", "a", "-A", ""}, "extract needs a text after the value"},
        UsageCase{"two_outputs",
                  {"extract", "-B", "a", "-A", "b", "--json", "--all"},
                  "--all, --count and --json exclude each other"},
        UsageCase{"bad_method", {"fetch", "-X", "P T", "http://h/"}, "-X needs a method name, not 'P T'"},
        UsageCase{"no_url", {"fetch", "-i"}, "fetch needs a URL"},
        UsageCase{"unknown_charset",
                  {"extract", "-B", "a", "-A", "b", "--charset", "utf-7"},
                  "unknown charset 'utf-7'"},
        UsageCase{"charset_with_raw",
                  {"fetch", "--raw", "--charset", "gbk", "http://h/"},
                  "--raw prints the bytes as received"}),
    [](const testing::TestParamInfo<UsageCase>& tc) { return std::string(tc.param.name); });

// --help must show the fetch usage line, options such as --no-redirect and --json, and the exit
// status section. extract --help prints the same text. --version must begin with the program name
// and a space, which rfind at position 0 tests.
TEST(Cli, HelpAndVersion) {
  Ran r = runCli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* part :
       {"srcpick-cli fetch [options] URL", "--no-redirect", "--json", "Exit status", "#引号"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(runCli({"extract", "--help"}).out, r.out);
  r = runCli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("srcpick-cli ", 0), 0u) << r.out;
}

// Outside text in a message (a file name, a typed address, a server's
// reason) reaches standard error with its control characters as \xHH, so a
// name holding ESC sequences cannot retitle or clear the terminal.
struct MessageCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::string shown;  // what standard error holds in place of the raw bytes
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class MessagesShowControls : public testing::TestWithParam<MessageCase> {};

// Besides showing the escaped form, standard error must hold no raw ESC, no BEL and no C2 9B byte
// pair anywhere.
TEST_P(MessagesShowControls, AsEscapes) {
  const MessageCase& c = GetParam();
  const Ran r = runCli(c.args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("\xC2\x9B"), std::string::npos) << r.err;
}

// An unreadable file name exits 2. An address on a closed port fails to connect and exits 3, and
// its C2 9B pair is shown as the single escape \x9b.
INSTANTIATE_TEST_SUITE_P(
    Table, MessagesShowControls,
    testing::Values(MessageCase{"FileName",
                                {"extract", "-B", "a", "-A", "b",
                                 "no-such\x1b]0;owned\x07"
                                 "file"},
                                2,
                                "no-such\\x1b]0;owned\\x07file"},
                    MessageCase{"TypedAddress",
                                {"fetch", "http://127.0.0.1:" + std::to_string(closedPort()) +
                                              "/\x1b[2J\xC2\x9B"
                                              "2J"},
                                3,
                                "/\\x1b[2J\\x9b2J"}),
    [](const testing::TestParamInfo<MessageCase>& tc) { return std::string(tc.param.name); });

// A marker character that code page 936 cannot hold stands for the '?' the
// page holds in its place, never for a quantifier; a note says so once.
struct UnmappableCase {
  const char* name;
  const char* before;
  const char* after;
  const char* page;
  std::string count;
  int exitCode;
};

void PrintTo(const UnmappableCase& c, std::ostream* os) { *os << c.name; }

class UnmappableMarkers : public testing::TestWithParam<UnmappableCase> {};

// Counts the matches, and checks that the note about a marker character 936 cannot hold appears
// exactly once on standard error, even when both markers carry one.
TEST_P(UnmappableMarkers, StandForTheLiteralQuestionMark) {
  const UnmappableCase& c = GetParam();
  const Ran r = runCli({"extract", "-B", c.before, "-A", c.after, "--count"}, {.input = c.page});
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(r.out, c.count);
  const std::string note = "cannot hold";
  const auto first = r.err.find(note);
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(note, first + 1), std::string::npos) << r.err;  // once
}

// Read as a quantifier, Z? would let the title match, and a lone ? would be an invalid pattern.
// Taken literally, the first case finds nothing and exits 1, while the second matches <p>?</p>
// once. In the third case both markers hold such a character, and the page has a ? in each place.
INSTANTIATE_TEST_SUITE_P(
    Table, UnmappableMarkers,
    testing::Values(UnmappableCase{"NoQuantifier", "Z\xF0\x9F\x98\x80", "</title>", "<title>Hello</title>",
                                   "0\n", 1},
                    UnmappableCase{"AloneIsValid", "\xF0\x9F\x98\x80", "</p>", "<p>?</p><p>x</p>", "1\n", 0},
                    UnmappableCase{"BothMarkers", "<p>\xE2\x80\x8B", "\xF0\x9F\x98\x80</p>",
                                   "<p>?"
                                   "?</p><p>a</p>",
                                   "1\n", 0}),
    [](const testing::TestParamInfo<UnmappableCase>& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace srcpick::test
