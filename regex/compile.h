// Compiling a translated pattern with PCRE2, and the handles that own what
// PCRE2 allocates. Internal to the regex library.
//
//   Code code = compile(*translatePattern(u"a.b", true), true, true, false);
//   // null when PCRE2 refuses it (only its size limits, for a translation)
//
// `pattern` must be a translation (dialect.h): the options set here are the
// ones the translation is written for.
#pragma once

#include <pcre2.h>

#include <memory>
#include <string_view>

namespace srcpick::regex_internal {

struct CodeFree {
  void operator()(pcre2_code* p) const noexcept { pcre2_code_free(p); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* p) const noexcept { pcre2_compile_context_free(p); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* p) const noexcept { pcre2_match_context_free(p); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* p) const noexcept { pcre2_match_data_free(p); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* p) const noexcept { pcre2_jit_stack_free(p); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;
using MatchContext = std::unique_ptr<pcre2_match_context, MatchContextFree>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;
using JitStack = std::unique_ptr<pcre2_jit_stack, JitStackFree>;

// The pattern's units as PCRE2 takes them.
inline PCRE2_SPTR units(std::u16string_view s) { return reinterpret_cast<PCRE2_SPTR>(s.data()); }

// Compiles `pattern`; `errorCode` (when not null) gets PCRE2's error code, 0
// on success. With `autoCallout` every step of the match calls the callout
// (the careful mode of the scan, scan.h).
[[nodiscard]] Code compile(std::u16string_view pattern, bool ignoreCase, bool multiline, bool autoCallout,
                           int* errorCode = nullptr);

}  // namespace srcpick::regex_internal
