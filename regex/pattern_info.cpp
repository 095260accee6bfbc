/*
 * Works out patternInfo by running the classic dialect's translator on the pattern's UTF-16 form
 * and reading its notes.
 */
#include "regex/pattern_info.h"

#include "regex/dialect.h"
#include "text/codepage.h"

namespace srcpick {

PatternInfo patternInfo(std::string_view pattern, bool multiline) {
  regex_internal::TranslationNotes notes;
  const bool valid = regex_internal::translatePattern(textToUtf16(pattern), multiline, &notes).has_value();
  // An invalid pattern never reports withinLines.
  return {valid, valid && notes.withinLines};
}

}  // namespace srcpick
