// Fetches one address with fetchPage into memory and drops the body: the
// whole-process figure that fetch_bench.sh sets beside curl.
//
// Usage: http_fetch_file URL [EXPECTED_BYTES]
//        http_fetch_file --fill BYTES
// The first exits 1 when the body is empty or not of the expected size. The
// second only fills a Bytes of that size the way a body arrives (reserved,
// then appended in 256 KiB pieces): the cost of the memory itself, which
// curl -o /dev/null never pays. Both print the size and the in-process time
// on standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/fetch.h"

namespace {

srcpick::Bytes fill(std::size_t size) {
  const std::string piece(256 * 1024, 'x');
  srcpick::Bytes body;
  body.reserve(size);
  for (std::size_t done = 0; done < size; done += piece.size())
    body.append(std::string_view(piece).substr(0, size - done));
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s URL [EXPECTED_BYTES] | --fill BYTES\n", argv[0]);
    return 2;
  }
  const bool fillOnly = std::string_view(argv[1]) == "--fill";
  std::string error;
  srcpick::FetchParams params;
  params.error = &error;
  const auto start = std::chrono::steady_clock::now();
  const srcpick::Bytes body =
      fillOnly ? fill(std::strtoull(argv[2], nullptr, 10)) : srcpick::fetchPage(argv[1], params);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "%zu bytes in %.3f s%s%s\n", body.size(), took.count(), error.empty() ? "" : ": ",
               error.c_str());
  if (body.empty()) return 1;
  if (!fillOnly && argc == 3 && body.size() != std::strtoull(argv[2], nullptr, 10)) return 1;
  return 0;
}
