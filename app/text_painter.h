// How the source box draws its marks: a light fill for every match on
// screen, a stronger one for the current match. The marks go to the
// painter as extra selections, and only those that meet the lines on
// screen, so a page with a hundred thousand matches scrolls as fast as one
// without.
#pragma once

#include <QColor>
#include <QList>
#include <QTextEdit>

#include "app/marks.h"

class QTextDocument;

namespace srcpick {

// Fill of a mark, and of the current mark.
inline constexpr QColor kMarkFill{0xFF, 0xF1, 0x76};     // light yellow
inline constexpr QColor kCurrentFill{0xFF, 0xC0, 0x66};  // light orange

// The extra selections that draw the marks meeting the document range
// [first, last] of `document`.
[[nodiscard]] QList<QTextEdit::ExtraSelection> markSelections(const Marks& marks, QTextDocument* document,
                                                              int first, int last);

}  // namespace srcpick
