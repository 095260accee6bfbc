// The matches marked in the source box: their spans in the box's exact text,
// where those stand in the document, and which one is current.
//
// Spans are in UTF-16 units of the exact text (TextBox::exactText), in order
// and not overlapping; a PositionMap turns them into document positions. A
// mark may name the value between its markers, which is drawn stronger.
//   Marks m; m.set({{0, 5}, {7, 5}}, map); m.select(-1) == 1 (wraps)
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "app/text_model.h"

namespace srcpick {

struct MarkSpan {
  int offset = 0;  // exact-text units
  int length = 0;
  // The value between the markers, relative to `offset`; valueLength -1:
  // the markers' extent is not known and the whole mark is the value.
  int valueOffset = 0;
  int valueLength = -1;
};

class Marks {
 public:
  // Replaces the marks; none is current.
  void set(std::vector<MarkSpan> spans, PositionMap map);
  void clear();
  [[nodiscard]] bool empty() const { return spans_.empty(); }
  [[nodiscard]] int count() const { return static_cast<int>(spans_.size()); }
  [[nodiscard]] const MarkSpan& at(int index) const { return spans_[static_cast<std::size_t>(index)]; }
  // The current mark (0-based), -1 when none.
  [[nodiscard]] int current() const { return current_; }
  // Makes mark `index` (taken modulo count()) current and returns it as an
  // index; -1 without marks.
  int select(int index);

  // Document positions [from, to) of mark `index`, and of its value.
  [[nodiscard]] std::pair<int, int> documentRange(int index) const;
  [[nodiscard]] std::pair<int, int> valueRange(int index) const;
  // The first mark that ends at or after document position `from`.
  [[nodiscard]] int firstEndingFrom(int from) const;
  // Index of the mark that holds exact offset `exactOffset`, else of the
  // first after it; count() when none.
  [[nodiscard]] int atOrAfter(int exactOffset) const;

  [[nodiscard]] const PositionMap& map() const { return map_; }

 private:
  std::vector<MarkSpan> spans_;
  PositionMap map_;
  int current_ = -1;
};

}  // namespace srcpick
