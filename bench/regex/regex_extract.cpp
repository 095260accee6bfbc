// The extract command's work on a file, for whole-process comparisons with
// grep and rg: reads FILE (code page 936), runs `create` with the extract
// command's options, then matchText(1) and matchCount, and prints the count
// and the first match (as UTF-8). Stage times go to standard error.
//
// usage: regex_extract [--copy | --map] PATTERN FILE
//   (default) read the file into a Text and move it in with `createTaking`;
//   --copy  read it likewise, but hand it to `create`, which copies it;
//   --map   map the file and hand the mapping to `create` (no read buffer:
//           the page cache's pages are used in place, then copied).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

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

// The whole file, mapped read-only; empty on failure or for an empty file.
std::string_view mapFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  void* p = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  }
  close(fd);
  if (p == MAP_FAILED) return {};
  return {static_cast<const char*>(p), static_cast<std::size_t>(st.st_size)};
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const std::string mode = argc > 1 && argv[1][0] == '-' ? argv[arg++] : "";
  if (argc - arg != 2 || (!mode.empty() && mode != "--copy" && mode != "--map")) {
    std::fprintf(stderr, "usage: %s [--copy | --map] PATTERN FILE\n", argv[0]);
    return 2;
  }
  const char* pattern = argv[arg];
  const char* path = argv[arg + 1];
  const auto start = Clock::now();
  std::string bytes;
  std::string_view mapped;
  if (mode == "--map" ? (mapped = mapFile(path)).empty() : !readFile(path, bytes)) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  const double readMs = msSince(start);

  const auto created = Clock::now();
  srcpick::RegexObject regex;
  if (mode == "--map") {
    regex.create(pattern, mapped, srcpick::RegexOptions{.replaceQuoteMarker = true});
  } else if (mode == "--copy") {
    regex.create(pattern, bytes, srcpick::RegexOptions{.replaceQuoteMarker = true});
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
