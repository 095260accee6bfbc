// What one `create` leaves behind: the subject in both forms, the pattern,
// the outcome and the match table. Internal to the regex library.
//
// Immutable once built, so copies of a RegexObject share it. span(m, g)
// reads group g (0: whole match) of match m (1-based) out of the table:
//   create("b(.)", "abcbd") -> span(2, 1) == MatchSpan{4, 1}
// nullopt for an index outside the kept matches or a group that took no part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "regex/match_table.h"
#include "regex/regex_object.h"
#include "regex/subject_buffer.h"

namespace srcpick {

// Everything one `create` leaves behind. Immutable once built, so copies
// share it.
struct RegexObject::State {
  // The subject as given, which `position` searches: the caller's Text when
  // it was handed over, else a copy.
  Text subjectTaken;
  regex_internal::SubjectBuffer<char> subjectCopy;
  std::string_view subject;
  // What the engine ran over; matches point into it.
  regex_internal::SubjectBuffer<char16_t> units16;
  std::u16string_view subject16;
  std::u16string pattern16;
  bool ignoreCase = true;
  bool ran = false;  // false: rejected or stopped by a bound, no matches
  RegexOutcome outcome = RegexOutcome::kNone;
  std::string rejection;  // why the pattern was rejected
  int groups = 0;         // capture groups of the pattern
  int count = 0;
  int kept = 0;  // matches whose offsets are kept: count, or at most 1
  // Per kept match, (groups + 1) pairs of UTF-16 offsets: start, end; -1, -1 for
  // a group that took no part.
  regex_internal::OffsetTable offsets;

  [[nodiscard]] std::optional<MatchSpan> span(int matchIndex, int group) const {
    if (matchIndex < 1 || matchIndex > kept || group < 0 || group > groups) return std::nullopt;
    const std::size_t at =
        (static_cast<std::size_t>(matchIndex - 1) * static_cast<std::size_t>(groups + 1) + group) * 2;
    if (offsets[at] < 0) return std::nullopt;
    return MatchSpan{offsets[at], offsets[at + 1] - offsets[at]};
  }
  [[nodiscard]] std::u16string_view units(MatchSpan s) const {
    return subject16.substr(static_cast<std::size_t>(s.offset), static_cast<std::size_t>(s.length));
  }
};

}  // namespace srcpick
