/*
 * Keeps the marked spans, the map to document positions and the current index together. set and
 * clear both reset the current mark to -1. select wraps any index into range, and the range and
 * search methods turn exact-text offsets into document positions through the map.
 */
#include "app/marks.h"

#include <algorithm>

namespace srcpick {

void Marks::set(std::vector<MarkSpan> spans, PositionMap map) {
  spans_ = std::move(spans);
  map_ = std::move(map);
  current_ = -1;
}

void Marks::clear() {
  spans_ = {};
  map_ = {};
  current_ = -1;
}

int Marks::select(int index) {
  if (spans_.empty()) return -1;
  const int n = count();
  // The double modulo also wraps negative indexes: with 3 marks, -1 gives ((-1 % 3) + 3) % 3 = 2,
  // and 4 gives 1.
  current_ = ((index % n) + n) % n;
  return current_;
}

std::pair<int, int> Marks::documentRange(int index) const {
  const MarkSpan& m = at(index);
  return {map_.toDocument(m.offset), map_.toDocument(m.offset + m.length)};
}

std::pair<int, int> Marks::valueRange(int index) const {
  const MarkSpan& m = at(index);
  if (m.valueLength < 0) return documentRange(index);
  const int from = m.offset + m.valueOffset;
  return {map_.toDocument(from), map_.toDocument(from + m.valueLength)};
}

int Marks::firstEndingFrom(int from) const {
  // Marks are in order, and so are their document positions.
  const auto it = std::partition_point(spans_.begin(), spans_.end(), [&](const MarkSpan& m) {
    return map_.toDocument(m.offset + m.length) < from;
  });
  return static_cast<int>(it - spans_.begin());
}

int Marks::atOrAfter(int exactOffset) const {
  const auto it = std::partition_point(spans_.begin(), spans_.end(), [&](const MarkSpan& m) {
    // An empty mark sitting exactly at exactOffset counts as holding it and is not skipped. For a
    // span {3, 0} and offset 3 the end test is true but the second clause is false, so that mark's
    // index is returned.
    return m.offset + m.length <= exactOffset && !(m.length == 0 && m.offset == exactOffset);
  });
  return static_cast<int>(it - spans_.begin());
}

}  // namespace srcpick
