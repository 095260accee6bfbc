// Every match a regex object kept, as the extract tests compare them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extract/command.h"
#include "text/codepage.h"

namespace srcpick::test {

using Found = std::vector<std::pair<std::string, std::int64_t>>;  // UTF-8 text, byte offset

inline Found allMatches(const RegexObject& regex, std::string_view subject) {
  Found found;
  forEachMatch(regex, subject,
               [&](const Text& text, std::int64_t offset) { found.emplace_back(textToUtf8(text), offset); });
  return found;
}

}  // namespace srcpick::test
