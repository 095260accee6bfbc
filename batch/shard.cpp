/*
 * Puts each input line in a shard: by line number, or by the FNV-1a hash of the host that
 * shardHost reduces to one spelling.
 */
#include "batch/shard.h"

#include <string>

#include "text/ascii.h"

namespace srcpick {

// The returned view points into `scratch` and is valid only as long as `scratch` is.
std::string_view shardHost(std::string_view url, std::string& scratch) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  // The path is cut before the '@' search, so an '@' in the path or query is not read as user
  // information.
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (url.starts_with('[')) {
    url = url.substr(0, url.find(']') + 1);
  } else {
    url = url.substr(0, url.find(':'));
  }
  scratch.assign(url);
  for (char& c : scratch) c = asciiLower(c);
  while (!scratch.empty() && scratch.back() == '.') scratch.pop_back();
  return scratch;
}

std::uint64_t stableHash(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

bool inShard(std::int64_t index, std::string_view url, int shard, int count, bool byHost) {
  if (count <= 1) return true;
  std::string scratch;
  const std::uint64_t key =
      byHost ? stableHash(shardHost(url, scratch)) : static_cast<std::uint64_t>(index - 1);
  return key % static_cast<std::uint64_t>(count) == static_cast<std::uint64_t>(shard - 1);
}

}  // namespace srcpick
