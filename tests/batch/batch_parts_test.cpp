// The parts of the batch layer on their own: input lines, records in their
// three forms, the journal's repair, shards, and the value of a match.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "batch/input.h"
#include "batch/journal.h"
#include "batch/record.h"
#include "batch/shard.h"
#include "extract/value.h"
#include "support/test_servers.h"
#include "text/codepage.h"

namespace srcpick {
namespace {

TEST(BatchInput, ReadsAddressesAndJsonLines) {
  EXPECT_TRUE(readInputLine("").skip);
  EXPECT_TRUE(readInputLine("   \t").skip);
  EXPECT_TRUE(readInputLine("  # a note").skip);
  EXPECT_EQ(readInputLine("  http://h/a \r").url, "http://h/a");

  const InputLine json =
      readInputLine(R"({"url": "http://h/x", "before": "\u4ef7\u683c\uff1a", "after": "元", "data": "q=1",)"
                    R"( "headers": ["X-A: 1", "X-B: \"2\""]})");
  ASSERT_EQ(json.error, "");
  EXPECT_EQ(json.url, "http://h/x");
  EXPECT_EQ(json.before, "价格：");
  EXPECT_EQ(json.after, "元");
  EXPECT_EQ(json.data, "q=1");
  ASSERT_TRUE(json.headers);
  EXPECT_EQ(*json.headers, (std::vector<std::string>{"X-A: 1", "X-B: \"2\""}));
  EXPECT_EQ(readInputLine(R"({"url": "http://h/\ud83d\ude00"})").url, "http://h/\xF0\x9F\x98\x80");

  for (const char* bad :
       {R"({"url": 1})", R"({"before": "a"})", R"({"url": "h", "x": "y"})", R"({"url": "h")",
        R"({"url": "h"} tail)", R"({"url": "\ud800"})", R"({"headers": "X: 1", "url": "h"})"}) {
    EXPECT_NE(readInputLine(bad).error, "") << bad;
  }
}

TEST(BatchInput, StreamsLinesOfAnyLengthWithTheirNumbers) {
  const test::TempDir dir = test::TempDir::make();
  const std::string longLine(200'000, 'x');
  {
    std::ofstream out(dir.path() / "in");
    out << "a\r\n\n" + longLine + "\nlast";
  }
  const int fd = ::open((dir.path() / "in").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  LineReader reader(fd);
  std::string line;
  std::vector<std::string> lines;
  while (reader.next(line)) lines.push_back(line);
  ::close(fd);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", longLine, "last"}));
  EXPECT_EQ(reader.number(), 4);
}

BatchRecord sampleRecord() {
  BatchRecord r;
  r.index = 7;
  r.url = "http://h/a,b";
  r.finalUrl = "http://h/a,b";
  r.status = 200;
  r.charset = "gbk";
  r.count = 2;
  r.first = "say \"hi\",\nthen\tgo\\";
  r.value = "x";
  r.ms = 12;
  return r;
}

TEST(BatchRecord, WritesJsonCsvAndTsv) {
  BatchRecord r = sampleRecord();
  EXPECT_EQ(recordJson(r, false),
            "{\"index\": 7, \"url\": \"http://h/a,b\", \"final_url\": \"http://h/a,b\", \"status\": 200, "
            "\"charset\": \"gbk\", \"count\": 2, \"first\": \"say \\\"hi\\\",\\nthen\\tgo\\\\\", \"value\": "
            "\"x\", \"error\": null, \"ms\": 12}\n");
  EXPECT_EQ(recordHeader(BatchFormat::kCsv, false),
            "index,url,final_url,status,charset,count,first,value,error,ms\n");
  EXPECT_EQ(recordLine(r, BatchFormat::kCsv, false),
            "7,\"http://h/a,b\",\"http://h/a,b\",200,gbk,2,\"say \"\"hi\"\",\nthen\tgo\\\",x,,12\n");
  EXPECT_EQ(recordLine(r, BatchFormat::kTsv, false),
            "7\thttp://h/a,b\thttp://h/a,b\t200\tgbk\t2\tsay \"hi\",\\nthen\\tgo\\\\\tx\t\t12\n");

  BatchRecord failed;
  failed.index = 3;
  failed.url = "http://h/";
  failed.error = "refused";
  EXPECT_EQ(
      recordJson(failed, true),
      "{\"index\": 3, \"url\": \"http://h/\", \"final_url\": null, \"status\": null, \"charset\": null, "
      "\"count\": null, \"first\": null, \"value\": null, \"matches\": null, \"error\": \"refused\", "
      "\"ms\": 0}\n");
  r.matches = std::vector<std::string>{"a", "b,c"};
  EXPECT_EQ(recordLine(r, BatchFormat::kCsv, true).substr(0, 2), "7,");
  EXPECT_NE(recordLine(r, BatchFormat::kCsv, true).find(",\"a\nb,c\","), std::string::npos);
}

TEST(BatchRecord, JournalIndexReadsWholeRecordsOnly) {
  const std::string line = recordJson(sampleRecord(), false);
  EXPECT_EQ(journalIndex(std::string_view(line).substr(0, line.size() - 1)), 7);
  EXPECT_EQ(journalIndex(std::string_view(line).substr(0, line.size() / 2)), std::nullopt);
  EXPECT_EQ(journalIndex("{\"index\": 12"), std::nullopt);
  EXPECT_EQ(journalIndex("garbage"), std::nullopt);
}

TEST(BatchJournal, ResumeCutsATornLastLineAndRefusesAFreshStartOverRecords) {
  const test::TempDir dir = test::TempDir::make();
  const std::string path = (dir.path() / "j.jsonl").string();
  BatchRecord r = sampleRecord();
  {
    Journal j;
    ASSERT_EQ(j.open(path, false), "");
    r.index = 1;
    ASSERT_TRUE(j.append(recordJson(r, false)));
    r.index = 4;
    ASSERT_TRUE(j.append(recordJson(r, false)));
    r.index = 9;
    const std::string torn = recordJson(r, false);
    ASSERT_TRUE(j.append(torn.substr(0, torn.size() / 2)));
  }
  Journal fresh;
  EXPECT_NE(fresh.open(path, false), "");
  Journal resumed;
  ASSERT_EQ(resumed.open(path, true), "");
  EXPECT_TRUE(resumed.done(1));
  EXPECT_TRUE(resumed.done(4));
  EXPECT_FALSE(resumed.done(9));
  EXPECT_EQ(resumed.doneCount(), 2);
  r.index = 9;
  ASSERT_TRUE(resumed.append(recordJson(r, false)));
  const std::string text = test::readFile(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(text.find("\"index\": 9"), text.rfind("\"index\": 9"));
}

TEST(BatchShard, PartitionsByIndexAndKeepsAHostTogether) {
  std::string scratch;
  EXPECT_EQ(shardHost("HTTPS://user@Shop.Example:8443/a?b", scratch), "shop.example");
  EXPECT_EQ(shardHost("shop.example/x", scratch), "shop.example");
  EXPECT_EQ(shardHost("http://[::1]:80/", scratch), "[::1]");
  EXPECT_EQ(stableHash("shop.example"), 0xf88bb797961500e1ull) << "must not change between builds";
  for (const bool byHost : {false, true}) {
    std::set<std::int64_t> seen;
    std::map<std::string, int> shardOfHost;
    for (std::int64_t index = 1; index <= 300; ++index) {
      const std::string url = "http://h" + std::to_string(index % 17) + ".example/p" + std::to_string(index);
      int owners = 0;
      for (int shard = 1; shard <= 3; ++shard) {
        if (!inShard(index, url, shard, 3, byHost)) continue;
        ++owners;
        if (byHost) {
          const auto [it, fresh] = shardOfHost.emplace(shardHost(url, scratch), shard);
          EXPECT_EQ(it->second, shard) << url;
        }
      }
      EXPECT_EQ(owners, 1) << index;
    }
  }
}

struct ValueCase {
  const char* before;
  const char* after;
  const char* match;
  const char* value;
};

TEST(MatchValue, TakesTheMarkersOff) {
  const ValueCase cases[] = {
      {"价格：", "元", "价格：12元", "12"},
      {"id=", ";", "ID=42;", "42"},            // case ignored, plain markers
      {"<b>", "</b>", "<B></b>", ""},          // empty value
      {"#引号", "#引号", "\"q\"", "q"},        // the quote marker
      {"a+", "b", "aaaxb", "x"},               // a pattern marker
      {"<(b|i)>", "</\\1>", "<i>x</i>", "x"},  // a back-reference in after
      {"(a)(b)", "(c)\\3", "abzcc", "z"},      // after's own group renumbered
      {"x", "y\\b", "xvy", "v"},               // an assertion at the end
  };
  for (const ValueCase& c : cases) {
    MatchValue value(utf8ToGbk(c.before).view(), utf8ToGbk(c.after).view());
    EXPECT_EQ(textToUtf8(value.of(utf8ToGbk(c.match).view()).view()), c.value) << c.before << " " << c.match;
  }
}

}  // namespace
}  // namespace srcpick
