/*
 * Converts between Qt's UTF-16 strings and code-page-936 Text through the codepage and pattern
 * converters, viewing a QString's units as char16_t in place.
 */
#include "app/qt_text.h"

#include <string>

#include "text/codepage.h"
#include "text/pattern_text.h"

namespace srcpick {

QString toQString(std::string_view text936) {
  const std::u16string wide = textToUtf16(text936);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

Text fromQString(QStringView text) {
  // The view's size is in UTF-16 units, so a surrogate pair counts as two.
  return utf16ToText(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                         static_cast<std::size_t>(text.size())));
}

Text markerFromQString(QStringView text) {
  return patternFromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                              static_cast<std::size_t>(text.size())))
      .text;
}

}  // namespace srcpick
