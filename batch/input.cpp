/*
 * Turns the batch input into jobs. LineReader pulls blocks from a descriptor and hands out one
 * line at a time. readInputLine sorts each trimmed line into one of three cases: skipped, a bare
 * address, or a JSON object. The object is read by a small reader that accepts only string values,
 * plus one array of strings under "headers". A read error stops the reader and keeps the errno,
 * while a malformed JSON line still yields an InputLine whose error starts with "bad input line:
 * ", so the caller can give it a record.
 */
#include "batch/input.h"

#include <unistd.h>

#include <cerrno>

#include "text/ascii.h"
#include "text/utf8.h"

namespace srcpick {

// Serves lines from buffer_ starting at start_. Only when no LF remains does it drop the consumed
// bytes and read another 64 KiB block, so the buffer holds the unread tail plus one block. A last
// line without an LF is returned once eof_ is set: input "a\nb" gives "a", then "b", then false.
bool LineReader::next(std::string& line) {
  constexpr std::size_t kBlock = 64 * 1024;
  for (;;) {
    const std::size_t lf = buffer_.find('\n', start_);
    // At end of input the bytes after the last LF form one final line; the start_ < size() test
    // keeps an empty tail from giving a spurious empty line.
    if (lf != std::string::npos || (eof_ && start_ < buffer_.size())) {
      const std::size_t end = lf == std::string::npos ? buffer_.size() : lf;
      line.assign(buffer_, start_, end - start_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      start_ = lf == std::string::npos ? buffer_.size() : lf + 1;
      ++number_;
      return true;
    }
    if (eof_ || error_) return false;
    // Lines already handed out are dropped before growing, so memory holds only the unread part.
    buffer_.erase(0, start_);
    start_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kBlock);
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.data() + had, kBlock);
    } while (n < 0 && errno == EINTR);
    // Shrinks back to the bytes actually read; on error or EOF nothing is added.
    buffer_.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0) {
      error_ = errno;
      return false;
    }
    // With eof_ set, the next pass returns any unterminated tail before answering false.
    if (n == 0) eof_ = true;
  }
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A JSON reader for the one shape a line may have: an object of strings and
// arrays of strings.
class JsonLine {
 public:
  explicit JsonLine(std::string_view text) : s_(text) {}

  // Fills the fields of `line` and returns "" on success, else the first problem found. A repeated
  // key overwrites the earlier value, and "headers" replaces the whole list. "{}" passes here and
  // is refused later for lacking a url.
  std::string read(InputLine& line) {
    if (!take('{')) return "a JSON line must be an object";
    if (take('}')) return {};
    do {
      std::string key;
      if (!string(key)) return "a key of the object is not a string";
      if (!take(':')) return "':' missing after \"" + key + "\"";
      if (key == "headers") {
        std::vector<std::string> lines;
        if (!take('[')) return "\"headers\" must be an array of strings";
        if (!take(']')) {
          do {
            std::string item;
            if (!string(item)) return "\"headers\" must be an array of strings";
            lines.push_back(std::move(item));
          } while (take(','));
          if (!take(']')) return "']' missing after \"headers\"";
        }
        line.headers = std::move(lines);
        // In a do-while, continue jumps to the take(',') test, so a headers array is followed by a
        // comma or the closing brace like any other value.
        continue;
      }
      std::string value;
      if (!string(value)) return "the value of \"" + key + "\" must be a string";
      if (key == "url") {
        line.url = std::move(value);
      } else if (key == "before") {
        line.before = std::move(value);
      } else if (key == "after") {
        line.after = std::move(value);
      } else if (key == "data") {
        line.data = std::move(value);
      } else {
        return "unknown key \"" + key + "\" (url, before, after, data, headers)";
      }
    } while (take(','));
    if (!take('}')) return "'}' missing at the end of the object";
    space();
    // Only whitespace may follow the closing brace.
    if (i_ != s_.size()) return "text after the end of the object";
    return {};
  }

 private:
  void space() {
    while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
  }
  bool take(char c) {
    space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool hex4(std::uint32_t& v) {
    if (i_ + 4 > s_.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hexValue(s_[i_++]);
      if (digit < 0) return false;
      v = (v << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
  }
  bool string(std::string& out) {
    if (!take('"')) return false;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      // Raw control characters are not allowed inside a JSON string.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            std::uint32_t low = 0;
            if (i_ + 2 > s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') return false;
            i_ += 2;
            if (!hex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            return false;
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

InputLine readInputLine(std::string_view raw) {
  InputLine line;
  const std::string_view text = trimmed(raw);
  // Trimming comes first, so a '#' after leading spaces still marks a comment.
  if (text.empty() || text.front() == '#') {
    line.skip = true;
    return line;
  }
  // Anything not starting with '{' is taken whole as the address, unchecked.
  if (text.front() != '{') {
    line.url = std::string(text);
    return line;
  }
  line.error = JsonLine(text).read(line);
  // An object without "url", or with an empty one, is an error.
  if (line.error.empty() && line.url.empty()) line.error = "the JSON line has no \"url\"";
  if (!line.error.empty()) line.error = "bad input line: " + line.error;
  return line;
}

}  // namespace srcpick
