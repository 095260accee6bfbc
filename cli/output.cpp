/*
 * Writer gathers output in a buffer of up to kBufferSize bytes and sends it to its descriptor
 * through writeAll, which loops over partial writes and retries on EINTR. After its first failure
 * it records the errno and drops every later byte. The message helpers each build one line and
 * send it through a short-lived Writer on console.err, whose destructor flushes it when the helper
 * returns.
 */
#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/command_line.h"
#include "text/codepage.h"
#include "text/controls.h"

namespace srcpick {

void Writer::write(std::string_view bytes) {
  // When the piece would overflow the buffer, the buffer goes out first. A piece of a whole buffer
  // or more then bypasses the buffer: with kBufferSize at 1 MiB, a 3 MiB piece is written
  // directly, while a 10-byte piece is appended.
  if (buffer_.size() + bytes.size() > kBufferSize) {
    (void)flush();
    if (bytes.size() >= kBufferSize) {
      writeAll(bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void Writer::writeNow(std::string_view bytes) {
  if (buffer_.empty()) {
    writeAll(bytes);  // a big piece goes out without a copy
    return;
  }
  // With something already buffered, the bytes join it so that their order holds, and both go out
  // in one flush.
  buffer_.append(bytes);
  (void)flush();
}

bool Writer::flush() {
  if (!buffer_.empty()) writeAll(buffer_);
  // The buffer is cleared even after a failed write, so it cannot keep growing; writeAll drops
  // later bytes anyway.
  buffer_.clear();
  return !failed_;
}

void Writer::writeAll(std::string_view bytes) {
  while (!failed_ && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that returns zero counts as a failure with EIO, because errno says nothing then;
    // without this the loop could spin forever.
    if (n <= 0) {
      failed_ = true;
      error_ = n < 0 ? errno : EIO;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void say(const Console& console, std::string_view message) {
  std::string line(kProgram);
  line += ": ";
  // Messages carry outside text (addresses, file names, servers' reasons):
  // its control characters are written as \xHH, never raw to a terminal.
  line += escapeControls(message);
  line += '\n';
  // err is destroyed when say returns, and its destructor flushes the line.
  Writer err(console.err);
  err.write(line);
}

int usageError(const Console& console, std::string_view message) {
  say(console, message);
  Writer err(console.err);
  err.write("Try 'srcpick-cli --help'.\n");
  return kExitUsage;
}

int outputFailed(const Console& console, const Writer& out) {
  // error() is the errno of the first write that failed.
  say(console, std::string("cannot write the output: ") + std::strerror(out.error()));
  return kExitUsage;
}

void noteZeroByte(const Console& console, std::optional<std::size_t> zero, std::string_view what) {
  if (!zero) return;
  say(console, "note: the " + std::string(what) + " holds a zero byte at byte offset " +
                   std::to_string(*zero) + "; the text after it is left out, as the window leaves it out");
}

Text typed(std::string_view utf8) { return utf8ToGbk(utf8); }

std::string shown(std::string_view text936) { return textToUtf8(text936); }

}  // namespace srcpick
