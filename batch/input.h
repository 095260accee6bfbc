// The input of a batch: lines read as they come from a file descriptor (a
// pipe too, never held whole), each read as an address or as a JSON object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace srcpick {

// Reads lines from a file descriptor in blocks: memory is one block and the
// longest line.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line without its LF (and CR); false at the end of the input or
  // on a read error (then error() is the errno).
  bool next(std::string& line);
  [[nodiscard]] int error() const { return error_; }
  // Line number of the last line returned, from 1.
  [[nodiscard]] std::int64_t number() const { return number_; }

 private:
  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool eof_ = false;
  int error_ = 0;
  std::int64_t number_ = 0;
};

// One line of the input, read. A blank line or a '#' line is `skip`; a line
// that cannot be read as a job has `error` set (it still gets a record).
struct InputLine {
  bool skip = false;
  std::string url;  // UTF-8 as typed
  std::optional<std::string> before, after, data;
  std::optional<std::vector<std::string>> headers;
  std::string error;
};

//   readInputLine("  http://h/a \r") -> url "http://h/a"
//   readInputLine(R"({"url": "http://h/", "before": "id="})") -> url, before "id="
//   readInputLine("# note") -> skip
[[nodiscard]] InputLine readInputLine(std::string_view line);

}  // namespace srcpick
