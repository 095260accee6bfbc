// The extract command's work on a file, for whole-process comparisons with
// grep and rg: reads FILE (code page 936), runs `create` with the extract
// command's options, then matchText(1) and matchCount, and prints the count
// and the first match (as UTF-8). Stage times go to standard error.
//
// usage: regex_extract [--copy] PATTERN FILE
//   --copy  hand the subject to `create` by view (the object copies it)
//           instead of moving it in with `createTaking`.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "regex/regex_object.h"
#include "text/codepage.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

bool readFile(const char* path, std::string& out) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = read(fd, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  out.resize(done);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool copy = argc > 1 && std::strcmp(argv[1], "--copy") == 0;
  if (copy) ++arg;
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: %s [--copy] PATTERN FILE\n", argv[0]);
    return 2;
  }
  const char* pattern = argv[arg];
  const auto start = Clock::now();
  std::string bytes;
  if (!readFile(argv[arg + 1], bytes)) {
    std::fprintf(stderr, "cannot read %s\n", argv[arg + 1]);
    return 2;
  }
  const double readMs = msSince(start);

  const auto created = Clock::now();
  srcpick::RegexObject regex;
  if (copy) {
    regex.create(pattern, bytes, false, true, true, true);
  } else {
    regex.createTaking(pattern, srcpick::Text(std::move(bytes)), false, true, true, true);
  }
  const double createMs = msSince(created);
  const srcpick::Text first = regex.matchText(1);
  const int count = regex.matchCount();
  std::printf("%d\n%s\n", count, srcpick::textToUtf8(first).c_str());
  std::fprintf(stderr, "read %.1f ms, create %.1f ms, total %.1f ms\n", readMs, createMs, msSince(start));
  return 0;
}
