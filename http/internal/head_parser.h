// The head of a response, gathered from the lines of a transfer: the answers
// of 1xx go, the final status line and header lines stay, trailers after a
// chunked body are no part of it. Internal to the http library (and its tests).
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// "HTTP/1.1 200 OK", "HTTP/2 404": the version, a space, three digits.
[[nodiscard]] bool isStatusLine(std::string_view line);

// Takes the head's lines in the order they arrive (each 1xx answer's head,
// then the final head, then trailers) and keeps the final head.
class HeadParser {
 public:
  // A new response (the next request of a redirect chain).
  void reset();

  // A HEAD that carries a body goes out as a custom method, and the transfer
  // would then wait for a response body that never comes: with this set, the
  // exchange ends with the first final head instead.
  void endAfterHead(bool end) { endAfterHead_ = end; }

  // One line as it arrived, with or without its CR LF. False: the transfer
  // is to end now (the final head of an endAfterHead exchange is complete).
  // May throw std::bad_alloc.
  [[nodiscard]] bool take(std::string_view line);

  // The status line and header lines of the current response, each ended by
  // CR LF.
  [[nodiscard]] const std::string& head() const { return head_; }
  [[nodiscard]] int status() const { return status_; }
  // The empty line after the head has passed.
  [[nodiscard]] bool headDone() const { return headDone_; }
  // The exchange ended after the head as endAfterHead asked.
  [[nodiscard]] bool endedAfterHead() const { return endedAfterHead_; }

 private:
  std::string head_;
  int status_ = 0;
  bool headDone_ = false;
  bool finalHead_ = false;  // ... and it was no 1xx answer: trailers may follow
  bool endAfterHead_ = false;
  bool endedAfterHead_ = false;
};

// Whether a head announces a body coding that libcurl undoes (gzip,
// deflate, br or zstd in Content-Encoding, or in Transfer-Encoding beside
// chunked), so that the body handed over is not the body sent.
//   decodedBody("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n") == true
[[nodiscard]] bool decodedBody(std::string_view head);

// The head as the caller sees it: every case variant of "Set-Cookie" spelled so.
[[nodiscard]] Text callerHead(std::string_view head);

}  // namespace srcpick
