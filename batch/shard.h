// Which lines of the input a process takes when N processes share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace srcpick {

// The host of an address, lower-cased (ASCII), without user information or
// port: the same text on every machine for the same address.
//   shardHost("HTTPS://user@Shop.Example:8443/a?b") == "shop.example"
//   shardHost("shop.example/x") == "shop.example"
[[nodiscard]] std::string_view shardHost(std::string_view url, std::string& scratch);

// FNV-1a, 64 bits: a hash that every build and machine computes alike.
[[nodiscard]] std::uint64_t stableHash(std::string_view text);

// Whether line `index` (from 1) with `url` belongs to shard `shard` (from 1)
// of `count`: index mod count == shard - 1, or with `byHost` the host's
// stable hash mod count, so one host's lines all go to one process.
[[nodiscard]] bool inShard(std::int64_t index, std::string_view url, int shard, int count, bool byHost);

}  // namespace srcpick
