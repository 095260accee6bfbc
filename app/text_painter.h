// How the source box draws its marks. Every match on screen gets a light
// fill, the current match a fill of its own, with or without the focus; the
// value between the markers is filled stronger than the markers around it,
// so the eye finds the value. The marks go to the painter as extra
// selections, and only those that meet the lines on screen, so a page with a
// hundred thousand matches scrolls as fast as one without.
//
// The selection stays hidden in a box without the focus (setHiddenSelection
// paints it with no brush at all, so the marks under it still show), and
// while the selection is exactly the current match the box draws the match's
// own fill rather than the highlight.
#pragma once

#include <QColor>
#include <QList>
#include <QTextEdit>

#include "app/marks.h"

class QTextDocument;
class QWidget;

namespace srcpick {

// Fills: a mark's markers and value, the current mark's markers and value.
inline constexpr QColor kMarkFill{0xFF, 0xF6, 0xB8};          // pale yellow
inline constexpr QColor kMarkValueFill{0xFF, 0xE0, 0x3D};     // yellow
inline constexpr QColor kCurrentFill{0xFF, 0xCF, 0x99};       // pale orange
inline constexpr QColor kCurrentValueFill{0xFF, 0x8C, 0x1A};  // orange

// The extra selections that draw the marks meeting the document range
// [first, last] of `document`.
[[nodiscard]] QList<QTextEdit::ExtraSelection> markSelections(const Marks& marks, QTextDocument* document,
                                                              int first, int last);

// Makes the selection of `box` invisible while the box lacks the focus
// (and, with `always`, while it has it too): no fill, the text as it is.
void setHiddenSelection(QWidget* box, bool always);

}  // namespace srcpick
