// utf8_to_gbk: the whole-process counterpart of `iconv -f UTF-8 -t GBK`.
//
//   utf8_to_gbk FILE                      convert FILE with utf8ToGbk to stdout
//   utf8_to_gbk --generate html|chinese N write the N-byte benchmark page to stdout
//
// Like iconv it maps the input file instead of copying it into memory.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench_data.h"
#include "text/codepage.h"

namespace {

bool writeAll(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, data.data(), data.size());
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int usage() {
  std::fputs("usage: utf8_to_gbk FILE | utf8_to_gbk --generate html|chinese BYTES\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--generate") {
    const std::string_view kind = argv[2];
    const auto bytes = static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10));
    if (kind != "html" && kind != "chinese") return usage();
    const std::string page =
        kind == "html" ? srcpick::bench::htmlUtf8(bytes) : srcpick::bench::chineseUtf8(bytes);
    return writeAll(page) ? 0 : 1;
  }
  if (argc != 2) return usage();

  const int fd = ::open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::string_view input;
  void* map = nullptr;
  if (st.st_size > 0) {
    map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      std::perror(argv[1]);
      return 1;
    }
    input = std::string_view(static_cast<const char*>(map), static_cast<std::size_t>(st.st_size));
  }
  const srcpick::Text out = srcpick::utf8ToGbk(input);
  if (map) ::munmap(map, static_cast<std::size_t>(st.st_size));
  ::close(fd);
  return writeAll(out.view()) ? 0 : 1;
}
