// The match collection's storage: match offsets kept in fixed blocks.
// Internal to the regex library.
//
//   OffsetTable t; if (t.full()) t.addBlock(); t.push(7); t[0] == 7
//
// Growing never moves what is kept, so the peak is the table and one block,
// not twice the table as a doubling vector would need while it copies.
// push() needs room: call addBlock() first whenever full() says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace srcpick::regex_internal {

// Match offsets, kept in blocks of a fixed size: growing never moves what is
// already kept, so the peak is the table and one block rather than twice the
// table, as a doubling vector would need while it copies.
class OffsetTable {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 12;  // entries

  // Whether one more entry needs a new block.
  [[nodiscard]] bool full() const { return size_ % kBlock == 0; }
  void addBlock() { blocks_.push_back(std::make_unique_for_overwrite<std::int32_t[]>(kBlock)); }
  // Call only when !full() or after addBlock().
  void push(std::int32_t value) {
    blocks_[size_ / kBlock][size_ % kBlock] = value;
    ++size_;
  }
  [[nodiscard]] std::int32_t operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  [[nodiscard]] std::size_t size() const { return size_; }
  void clear() {
    std::vector<std::unique_ptr<std::int32_t[]>>().swap(blocks_);
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<std::int32_t[]>> blocks_;
  std::size_t size_ = 0;
};

}  // namespace srcpick::regex_internal
