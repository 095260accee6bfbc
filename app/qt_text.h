// Between Qt's strings and the window's code-page-936 texts: a box shows and
// gives back exactly what an ANSI window would.
#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

#include "text/text.h"

namespace srcpick {

// A 936 text as Qt shows it.
//   toQString("\xD6\xD0") == u"中"
[[nodiscard]] QString toQString(std::string_view text936);

// What Qt holds, as the 936 text an ANSI window would give: characters 936
// lacks become '?', the text ends at its first zero unit.
//   fromQString(u"中\U0001F600") == "\xD6\xD0?"
[[nodiscard]] Text fromQString(QStringView text);

// A marker box's text as the 936 text of a pattern: like fromQString, but a
// character that 936 cannot hold becomes the escaped literal "\?"
// (text/pattern_text.h), not a bare '?' that would act as a quantifier.
//   markerFromQString(u"Z\U0001F600") == "Z\\?"
[[nodiscard]] Text markerFromQString(QStringView text);

// The window's own UTF-8 texts (title, labels, messages) for Qt.
[[nodiscard]] inline QString fromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace srcpick
