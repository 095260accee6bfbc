// What srcpick-cli writes: buffered output that remembers a failed write, and
// one-line messages on standard error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cli/run.h"
#include "text/json.h"
#include "text/text.h"

namespace srcpick {

inline constexpr std::string_view kProgram = "srcpick-cli";

// Buffered writes to a file descriptor that remember whether one failed.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { (void)flush(); }

  void write(std::string_view bytes);
  // Writes out what is buffered and then `bytes`, now: for output that a
  // reader should see as it comes.
  void writeNow(std::string_view bytes);
  // Writes out what is buffered; false once any write has failed.
  bool flush();
  [[nodiscard]] int error() const { return error_; }
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  void writeAll(std::string_view bytes);

  int fd_;
  std::string buffer_;
  bool failed_ = false;
  int error_ = 0;
};

// "srcpick-cli: MESSAGE" on standard error, unbuffered; the message's control
// characters written as \xHH (text/controls.h).
void say(const Console& console, std::string_view message);

// A bad command line: the reason and a pointer to --help; returns kExitUsage.
int usageError(const Console& console, std::string_view message);

// Output that could not be written: the reason; returns kExitUsage.
int outputFailed(const Console& console, const Writer& out);

// Mentions a zero byte at `zero` of the page or source (`what`): the text
// after it is left out, as the window leaves it out.
void noteZeroByte(const Console& console, std::optional<std::size_t> zero, std::string_view what);

// The window takes typed text in code page 936; the command line takes UTF-8.
[[nodiscard]] Text typed(std::string_view utf8);
// A 936 text as the UTF-8 that standard output carries.
[[nodiscard]] std::string shown(std::string_view text936);

}  // namespace srcpick
