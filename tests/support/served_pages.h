// Pages in their own charset, as the test server serves them: each row is a
// body and its Content-Type line, the text the window shows for it (UTF-8
// here) and the charset the command line names. The library, the command
// line and the window tests all run this one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/test_servers.h"
#include "text/codepage.h"

namespace srcpick::test {

struct ServedPage {
  std::string name;
  std::string contentType;  // "": no Content-Type line
  std::string body;         // the bytes on the wire
  std::string shown;        // what the source box shows, as UTF-8
  std::string charset;      // the lower-case name extract --json gives
  friend void PrintTo(const ServedPage& p, std::ostream* os) { *os << p.name; }
};

inline std::string gbk(std::string_view utf8) { return std::string(utf8ToGbk(utf8).view()); }

inline std::vector<ServedPage> servedPages() {
  const std::string price = "<title>价格：12元</title>";
  const std::string comment = "<!--" + std::string(800, '-') + "-->";
  return {
      {"gbk_by_header", "text/html; charset=gbk", gbk(price), price, "gbk"},
      {"gb2312_quoted_in_header", "text/html; charset=\"GB2312\"", gbk(price), price, "gbk"},
      // 中文, then U+20000 in four bytes, which 936 lacks.
      {"gb18030", "text/html; charset=gb18030", "<p>\xD6\xD0\xCE\xC4\x95\x32\x82\x36</p>", "<p>中文?</p>",
       "gb18030"},
      {"meta_charset", "text/html", "<meta charset=\"gbk\">" + gbk(price), "<meta charset=\"gbk\">" + price,
       "gbk"},
      {"meta_http_equiv", "",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">" + gbk(price),
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">" + price, "gbk"},
      {"meta_after_800_bytes_of_comment", "text/html", comment + "<meta charset=gbk>" + gbk(price),
       comment + "<meta charset=gbk>" + price, "gbk"},
      {"header_wins_over_meta", "text/html; charset=gbk", "<meta charset=big5>" + gbk(price),
       "<meta charset=big5>" + price, "gbk"},
      {"byte_order_mark_wins_over_header", "text/html; charset=gbk", "\xEF\xBB\xBF" + price, price, "utf-8"},
      {"no_declaration", "text/html", price, price, "utf-8"},
      {"unknown_label_passed_over", "text/html; charset=x-unknown", "<meta charset=gbk>" + gbk(price),
       "<meta charset=gbk>" + price, "gbk"},
      {"big5", "text/html; charset=big5", "<p>\xA4\xA4\xA4\xE5</p>", "<p>中文</p>", "big5"},
      {"shift_jis_by_meta", "text/html", "<meta charset=\"Shift_JIS\"><p>\x93\xFA\x96\x7B</p>",
       "<meta charset=\"Shift_JIS\"><p>日本</p>", "shift_jis"},
      {"utf16le_with_mark", "text/html", std::string("\xFF\xFE<\0p\0>\0\x2D\x4E\x87\x65<\0/\0p\0>\0", 20),
       "<p>中文</p>", "utf-16le"},
      // A stray lead byte before '<', and a lead byte cut short by the end.
      {"invalid_gbk", "text/html; charset=gbk", "<p>\xD6\xD0\x81</p>\xD6", "<p>中?</p>?", "gbk"},
  };
}

// The address at which `server` serves `page`.
inline std::string servedPageUrl(const HttpServer& server, const ServedPage& page) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto pct = [](std::string_view raw) {
    std::string out;
    for (const char ch : raw) {
      const auto c = static_cast<unsigned char>(ch);
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    return out;
  };
  std::string path = "/respond?body=" + pct(page.body);
  if (!page.contentType.empty()) path += "&h=" + pct("Content-Type: " + page.contentType);
  return server.url(path);
}

}  // namespace srcpick::test
