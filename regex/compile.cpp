#include "regex/compile.h"

#include <cstdint>

#include "regex/dialect.h"

namespace srcpick::regex_internal {

// `pattern` is a translation (dialect.h), written for these options: UTF
// without UCP keeps \w \d \s ASCII while caseless matching still folds every
// cased letter; an unset back-reference matches ""; newline LF, since the
// translation writes every line-end rule out, and the conventions that know
// CR LF skip the LF after a start that fails at its CR. Multi-line is set as
// asked though the translation needs it not. Offsets are bounded per call
// (see Scan), hence USE_OFFSET_LIMIT.
Code compile(std::u16string_view pattern, bool ignoreCase, bool multiline, bool autoCallout, int* errorCode) {
  std::unique_ptr<pcre2_compile_context, CompileContextFree> cc(pcre2_compile_context_create(nullptr));
  if (!cc) return nullptr;
  pcre2_set_newline(cc.get(), PCRE2_NEWLINE_LF);
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_USE_OFFSET_LIMIT;
  if (ignoreCase) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  if (autoCallout) options |= PCRE2_AUTO_CALLOUT;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  Code code(pcre2_compile(units(pattern), pattern.size(), options, &error, &errorOffset, cc.get()));
  if (errorCode) *errorCode = code ? 0 : error;
  return code;
}

int engineCompileError(std::u16string_view translated, bool ignoreCase, bool multiline) {
  int error = 0;
  (void)compile(translated, ignoreCase, multiline, false, &error);
  return error;
}

}  // namespace srcpick::regex_internal
