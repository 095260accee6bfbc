// srcpick-cli batch end to end, against batch_server.py on loopback: values
// and order over both charsets, the faults table, the limits as the server
// counts them, resume after SIGKILL, shards and the GNU parallel recipe,
// pipes and full disks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/test_servers.h"

namespace srcpick {
namespace {

using test::Ran;
using test::runCli;

// A program found on PATH, as a shell would find it.
Ran runProgram(const std::string& program, std::vector<std::string> args,
               const test::RunOptions& options = {}) {
  args.insert(args.begin(), program);
  return test::runProgram("/usr/bin/env", args, options);
}

class BatchServer {
 public:
  BatchServer() { process_ = test::ServerProcess::start({"python3", SRCPICK_BATCH_SERVER}, dir_); }
  [[nodiscard]] bool up() const { return process_ != nullptr; }
  [[nodiscard]] std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(process_->port()) + path;
  }
  [[nodiscard]] std::string get(const std::string& path) const {
    return runProgram(
               "python3",
               {"-c",
                "import "
                "sys,urllib.request;sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())",
                url(path)})
        .out;
  }

 private:
  test::TempDir dir_ = test::TempDir::make();
  std::unique_ptr<test::ServerProcess> process_;
};

// The fields of one JSON line that the tests look at.
struct Rec {
  long index = 0;
  std::string value;  // "null" or the string without quotes
  std::string error;  // "null" or the text
  long count = -1;
};

std::string field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\": ";
  const auto at = line.find(key);
  if (at == std::string::npos) return "<none>";
  std::size_t i = at + key.size();
  if (line[i] != '"') return line.substr(i, line.find_first_of(",}", i) - i);
  std::string out;
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\') ++i;
    out += line[i];
  }
  return out;
}

std::vector<Rec> records(const std::string& text) {
  std::vector<Rec> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    Rec r;
    r.index = std::stol(field(line, "index"));
    r.value = field(line, "value");
    r.error = field(line, "error");
    const std::string count = field(line, "count");
    r.count = count == "null" ? -1 : std::stol(count);
    out.push_back(r);
  }
  return out;
}

std::string writeList(const test::TempDir& dir, const std::string& name,
                      const std::vector<std::string>& lines) {
  const std::string path = (dir.path() / name).string();
  std::ofstream out(path);
  for (const std::string& l : lines) out << l << "\n";
  return path;
}

std::vector<std::string> pages(const BatchServer& server, int n, const std::string& query = "") {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(server.url("/page/" + std::to_string(i) + query));
  return lines;
}

const std::vector<std::string> kMarkers = {"batch", "-B", "价格：", "-A", "元", "--value"};

std::vector<std::string> args(std::vector<std::string> more) {
  std::vector<std::string> all = kMarkers;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

TEST(BatchRun, ValuesOfBothCharsetsInInputOrder) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) {
    // Later lines answer sooner: completion order is not input order.
    lines.push_back(server.url("/page/" + std::to_string(i) + "?ms=" + std::to_string((60 - i) * 3)));
    if (i % 10 == 0) lines.push_back(i % 20 ? "" : "# a note");
  }
  const std::string list = writeList(dir, "list.txt", lines);
  const Ran r = runCli(args({"-j", "8", "--per-host", "8", list}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Rec> got = records(r.out);
  ASSERT_EQ(got.size(), 60u);
  long expectIndex = 1;
  for (int i = 1; i <= 60; ++i) {
    EXPECT_EQ(got[i - 1].index, expectIndex) << i;
    EXPECT_EQ(got[i - 1].value, std::to_string(i));
    EXPECT_EQ(got[i - 1].count, 1);
    expectIndex += i % 10 == 0 ? 2 : 1;
  }
  EXPECT_NE(r.out.find("\"charset\": \"gbk\""), std::string::npos);
  EXPECT_NE(r.out.find("\"charset\": \"utf-8\""), std::string::npos);
}

TEST(BatchRun, EveryFaultIsARecordOfItsOwnInOrder) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  struct Fault {
    std::string line;
    std::string error;  // a part of the expected error; "" for none, "*" for any
  };
  const std::vector<Fault> table = {
      {server.url("/page/1"), ""},        {server.url("/stall"), "longer than 2 s"},
      {server.url("/reset"), "*"},  // "reset" or "empty reply", as the timing falls
      {server.url("/busy"), "429"},       {server.url("/fail"), "500"},
      {server.url("/loop"), "redirects"}, {server.url("/endless"), "longer than 2 s"},
      {"http://exa mple.test/", "host"},  {"{\"url\": 5}", "bad input line"},
      {server.url("/page/2"), ""},
  };
  std::vector<std::string> lines;
  for (const Fault& f : table) lines.push_back(f.line);
  const std::string list = writeList(dir, "faults.txt", lines);
  const auto begun = std::chrono::steady_clock::now();
  const Ran r = runCli(args({"--max-time", "2", list}));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
  EXPECT_EQ(r.exitCode, 3) << r.err;
  const std::vector<Rec> got = records(r.out);
  ASSERT_EQ(got.size(), table.size()) << r.out;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(got[i].index, static_cast<long>(i + 1));
    if (table[i].error.empty()) {
      EXPECT_EQ(got[i].error, "null") << table[i].line;
    } else if (table[i].error == "*") {
      EXPECT_NE(got[i].error, "null") << table[i].line;
    } else {
      EXPECT_NE(got[i].error.find(table[i].error), std::string::npos)
          << table[i].line << ": " << got[i].error;
    }
  }
}

TEST(BatchRun, RequestOptionsAndLineOverridesReachTheServer) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  const std::string echo = server.url("/echo");
  const std::string list = writeList(
      dir, "l.txt",
      {echo, "{\"url\": \"" + echo + "\", \"headers\": [\"X-Token: line\"]}",
       "{\"url\": \"" + echo + "\", \"before\": \"^\", \"after\": \" /echo\", " + "\"data\": \"q=1\"}"});
  const Ran r = runCli({"batch", "-B", "X-Token: ", "-A", "\\r", "--value", "--all", "-H", "X-Token: cmd",
                        "--progress", list});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<Rec> got = records(r.out);
  ASSERT_EQ(got.size(), 3u) << r.out;
  EXPECT_EQ(got[0].value, "cmd");
  EXPECT_EQ(got[1].value, "line");
  EXPECT_EQ(got[2].value, "POST");  // a line's body makes it a POST
  EXPECT_NE(r.out.find("\"matches\": [\"cmd\"]"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("3/3 pages"), std::string::npos) << r.err;

  const Ran compressed = runCli({"batch", "-B", "Accept-Encoding: ", "-A", "\\r", "--value", "--compressed",
                                 writeList(dir, "e.txt", {echo})});
  EXPECT_EQ(compressed.exitCode, 0) << compressed.err;
  EXPECT_NE(field(compressed.out, "value").find("gzip"), std::string::npos) << compressed.out;
}

// --retry as fetch has it, each retry a transfer queued again after its wait:
// the requests counted by the server, the notes on standard error.
TEST(BatchRun, RetriesAsFetchDoes) {
  const std::unique_ptr<test::HttpServer> server = test::HttpServer::start();
  ASSERT_TRUE(server) << "the test server did not start";
  const test::TempDir dir = test::TempDir::make();
  const std::string key = std::to_string(::getpid());
  const std::string list =
      writeList(dir, "l.txt",
                {server->url("/flaky?key=a" + key + "&fail=2&h=Retry-After:%200"),
                 server->url("/flaky?key=b" + key + "&fail=9&status=502&h=Retry-After:%200"),
                 server->url("/flaky?key=c" + key + "&fail=1&status=404"),
                 server->url("/flaky?key=d" + key + "&fail=1&status=429&h=Retry-After:%201")});
  const std::size_t before = server->requests().size();
  const auto begun = std::chrono::steady_clock::now();
  const Ran r = runCli({"batch", "-B", "o", "-A", "k", "--retry", "2", list});
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));  // Retry-After: 1 waited
  EXPECT_EQ(r.exitCode, 3) << r.err;
  const std::vector<Rec> got = records(r.out);
  ASSERT_EQ(got.size(), 4u) << r.out;
  EXPECT_EQ(got[0].error, "null");
  EXPECT_EQ(got[0].count, 1);
  EXPECT_NE(got[1].error.find("502"), std::string::npos) << got[1].error;  // the tries ran out
  EXPECT_NE(got[2].error.find("404"), std::string::npos) << got[2].error;  // final at once
  EXPECT_EQ(got[3].error, "null");
  EXPECT_EQ(server->requests().size() - before, 3u + 3u + 1u + 2u);
  EXPECT_NE(r.err.find("line 1: retrying in 0 s (try 3 of 3): the server answered 503"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("line 4: retrying in 1 s (try 2 of 3): the server answered 429"), std::string::npos)
      << r.err;
}

TEST(BatchRun, ExitCodesSayWhetherEveryPageMatched) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  const std::string list = writeList(dir, "l.txt", pages(server, 3));
  EXPECT_EQ(runCli(args({list})).exitCode, 0);
  EXPECT_EQ(runCli({"batch", "-B", "价格：", "-A", "nowhere", list}).exitCode, 1);
  EXPECT_EQ(runCli(args({(dir.path() / "missing.txt").string()})).exitCode, 2);
  EXPECT_EQ(runCli(args({"--shard", "4/3", list})).exitCode, 2);
  EXPECT_EQ(runCli(args({"--resume", list})).exitCode, 2);
}

TEST(BatchRun, PerHostLimitAndRateAsTheServerSeesThem) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  std::vector<std::string> lines;
  for (int i = 1; i <= 24; ++i) {
    const char* host = i % 2 ? "127.0.0.1" : "localhost";
    lines.push_back(server.url("/page/" + std::to_string(i) + "?ms=150", host));
  }
  const Ran r = runCli(args({"-j", "16", "--per-host", "3", writeList(dir, "hosts.txt", lines)}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string stats = server.get("/stats");
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    const std::string most = field(stats, host);
    // Never more than the limit; a loaded machine may not always reach it.
    EXPECT_TRUE(most == "3" || most == "2" || most == "1") << stats;
  }

  (void)server.get("/reset-stats");
  const Ran paced = runCli(args({"--rate", "10", writeList(dir, "rate.txt", pages(server, 12))}));
  EXPECT_EQ(paced.exitCode, 0) << paced.err;
  const std::string times = server.get("/stats");
  std::vector<double> t;
  const std::regex number(R"([0-9]+\.[0-9]+)");
  const std::string list = times.substr(times.find("\"times\""));
  for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator(); ++it)
    t.push_back(std::stod(it->str()));
  ASSERT_EQ(t.size(), 12u) << times;
  std::sort(t.begin(), t.end());
  // 11 gaps of 0.1 s, each within 10 % jitter.
  EXPECT_GE(t.back() - t.front(), 11 * 0.1 * 0.85);
}

// Runs a batch with a journal and kills it with SIGKILL after `seconds`.
void killedRun(const std::string& list, const std::string& journal, double seconds, bool resume) {
  std::vector<std::string> a = {"-s", "KILL", std::to_string(seconds), SRCPICK_CLI_PATH};
  for (const std::string& s : args({"-j", "4", "--journal", journal, list})) a.push_back(s);
  if (resume) a.push_back("--resume");
  (void)runProgram("timeout", a);
}

TEST(BatchRun, ResumeAfterSigkillGivesEveryIndexOnce) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  const std::string list = writeList(dir, "l.txt", pages(server, 80, "?ms=40"));
  const std::string journal = (dir.path() / "journal.jsonl").string();
  killedRun(list, journal, 0.15, false);
  killedRun(list, journal, 0.3, true);
  killedRun(list, journal, 0.3, true);
  // A torn last line, as a kill in the middle of a write would leave.
  {
    std::ofstream torn(journal, std::ios::app);
    torn << "{\"index\": 79, \"url\": \"http://x";
  }
  const Ran last = runCli(args({"-j", "4", "--journal", journal, "--resume", list}));
  EXPECT_EQ(last.exitCode, 0) << last.err;
  const std::vector<Rec> got = records(test::readFile(journal));
  std::map<long, int> seen;
  for (const Rec& rec : got) {
    ++seen[rec.index];
    EXPECT_EQ(rec.value, std::to_string(rec.index));
  }
  EXPECT_EQ(seen.size(), 80u);
  for (const auto& [index, times] : seen) EXPECT_EQ(times, 1) << index;
  // The resumed run wrote only what it did itself.
  EXPECT_LT(records(last.out).size(), 80u);
}

TEST(BatchRun, ShardsPartitionTheInputAndGnuParallelRunsThem) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  std::vector<std::string> lines = pages(server, 30);
  for (int i = 31; i <= 40; ++i) lines.push_back(server.url("/page/" + std::to_string(i), "localhost"));
  const std::string list = writeList(dir, "l.txt", lines);
  for (const char* by : {"index", "host"}) {
    std::map<long, int> seen;
    for (int shard = 1; shard <= 3; ++shard) {
      const Ran r = runCli(args({"--shard", std::to_string(shard) + "/3", "--shard-by", by, list}));
      ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err;
      for (const Rec& rec : records(r.out)) ++seen[rec.index];
    }
    EXPECT_EQ(seen.size(), 40u) << by;
    for (const auto& [index, times] : seen) EXPECT_EQ(times, 1) << by << " " << index;
  }

  // The README's recipe, with the local machine as the ssh login (":").
  const std::string script = "parallel --sshlogin 3/: --jobs 3 " + std::string(SRCPICK_CLI_PATH) +
                             " batch -B 价格： -A 元 --value --shard {}/3 " + list +
                             " ::: 1 2 3 | sort -n -t: -k2 > " + (dir.path() / "merged").string();
  const Ran parallel = runProgram("bash", {"-c", script});
  ASSERT_EQ(parallel.exitCode, 0) << parallel.err;
  const std::vector<Rec> merged = records(test::readFile(dir.path() / "merged"));
  ASSERT_EQ(merged.size(), 40u);
  for (std::size_t i = 0; i < merged.size(); ++i) {
    EXPECT_EQ(merged[i].index, static_cast<long>(i + 1));
    EXPECT_EQ(merged[i].value, std::to_string(i + 1));
  }
}

TEST(BatchRun, CsvHasAHeaderRowAndQuotedFields) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  const std::string list = writeList(dir, "l.txt", {server.url("/page/1"), server.url("/page/2")});
  // The match holds the marker's comma: the field is quoted.
  const Ran r = runCli({"batch", "-B", "<b>", "-A", "</b>", "--format", "csv", list});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("index,url,final_url,status,charset,count,first,value,error,ms\n")) << r.out;
  EXPECT_NE(r.out.find(",<b>价格：1元</b>,,"), std::string::npos) << r.out;
}

TEST(BatchRun, HeadEndsItAtOnceAndAFullDiskIsAnError) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  const std::string list = writeList(dir, "l.txt", pages(server, 400, "?ms=50"));
  const auto begun = std::chrono::steady_clock::now();
  const std::string cli = SRCPICK_CLI_PATH;
  const Ran head = runProgram("bash", {"-c", cli + " batch -B 价格： -A 元 --value -j 4 " + list +
                                                 " | head -n 1; echo \"rc=${PIPESTATUS[0]}\""});
  // 400 pages of 50 ms on 4 transfers would take 5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(4));
  EXPECT_NE(head.out.find("\"index\": 1,"), std::string::npos);
  EXPECT_NE(head.out.find("rc=141"), std::string::npos) << head.out;
  EXPECT_EQ(head.err, "");

  const Ran full = runProgram("bash", {"-c", cli + " batch -B 价格： -A 元 " + list + " > /dev/full"});
  EXPECT_EQ(full.exitCode, 2);
  EXPECT_NE(full.err.find("cannot write the output"), std::string::npos) << full.err;
}

TEST(BatchRun, SigtermStopsTheTransfersAndKeepsTheJournal) {
  BatchServer server;
  ASSERT_TRUE(server.up()) << "the batch test server did not start";
  const test::TempDir dir = test::TempDir::make();
  std::vector<std::string> lines = pages(server, 4);
  lines.push_back(server.url("/stall"));
  const std::string list = writeList(dir, "l.txt", lines);
  const std::string journal = (dir.path() / "j.jsonl").string();
  const auto begun = std::chrono::steady_clock::now();
  const Ran r = runProgram("timeout", {"--preserve-status", "-s", "TERM", "1.5", SRCPICK_CLI_PATH, "batch",
                                       "-B", "价格：", "-A", "元", "--journal", journal, list});
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
  EXPECT_EQ(r.exitCode, 143) << r.err;
  EXPECT_EQ(records(test::readFile(journal)).size(), 4u);
  EXPECT_EQ(records(r.out).size(), 4u);
}

}  // namespace
}  // namespace srcpick
