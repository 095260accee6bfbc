/*
 * Judges from an extract's before- and after-texts whether its pattern can run line by line and
 * what literal every match holds, and cuts a source into pieces after line feeds. isLineLocal
 * accepts only plain texts. isLineLocalPattern otherwise needs a non-empty requiredLiteral and the
 * translator's withinLines verdict.
 */
#include "extract/plan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "extract/command.h"
#include "regex/pattern_info.h"
#include "text/ascii.h"
#include "text/markers.h"
#include "text/text.h"

namespace srcpick {
namespace {

bool isPlainAscii(unsigned char c) {
  if (isAsciiAlnum(c)) return true;
  // The list leaves out regex syntax such as . * + ? ( ) [ ] { } | ^ $ and backslash.
  return std::string_view(" !\"#%&',-/:;<=>@_`~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isPlainText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The trail byte is skipped, so a trail equal to '\\' or '|' is not read as syntax. Any other
    // byte of 0x80 or more also counts as plain.
    if (isCodePageLead(c)) {
      ++i;  // a two-byte character: a literal, whatever its trail byte
    } else if (c < 0x80 && !isPlainAscii(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::string_view> lineAlignedPieces(std::string_view source, std::size_t size) {
  std::vector<std::string_view> pieces;
  while (source.size() > size) {
    // Searching from size - 1 lets a line feed at byte size - 1 end a piece of exactly size bytes.
    // Example: "ab\ncd\nef" with size 2 finds '\n' at 2 and gives "ab\n".
    const std::size_t lineFeed = source.find('\n', size == 0 ? 0 : size - 1);
    // If no line feed remains, or the only one is the last byte, the rest stays whole rather than
    // leaving an empty last piece.
    if (lineFeed == std::string_view::npos || lineFeed + 1 == source.size()) break;
    pieces.push_back(source.substr(0, lineFeed + 1));
    source.remove_prefix(lineFeed + 1);
  }
  pieces.push_back(source);
  return pieces;
}

bool isAscii(std::string_view text) {
  // Eight bytes a step: a byte of 0x80 or more sets a word's high bit.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080u) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

bool isLineLocal(std::string_view before, std::string_view after) {
  // Both empty, the pattern matches "" at the end of one part and again at
  // the start of the next.
  return (!before.empty() || !after.empty()) && isPlainText(before) && isPlainText(after);
}

RequiredLiteral requiredLiteral(std::string_view before, std::string_view after) {
  const Text b = replaceQuoteMarker(before), a = replaceQuoteMarker(after);
  // Either text holding '|' gives an empty result.
  if (b.view().find('|') != std::string_view::npos || a.view().find('|') != std::string_view::npos) return {};
  const auto lead = [](std::string_view t) {
    std::size_t n = 0;
    while (n < t.size() && isPlainAscii(static_cast<unsigned char>(t[n]))) ++n;
    // "ab*": the quantifier makes the 'b' optional.
    if (n > 0 && n < t.size() && std::string_view("*+?{").find(t[n]) != std::string_view::npos) --n;
    return std::string(t.substr(0, n));
  };
  // For "id=[0-9]" the lead stops at '[', which is no quantifier, giving "id=".
  std::string x = lead(b.view()), y = lead(a.view());
  // A tie goes to the before-text. atStart is only true when the before-text is non-empty.
  if (x.size() >= y.size()) return {std::move(x), !b.view().empty()};
  return {std::move(y), false};
}

bool isLineLocalPattern(std::string_view before, std::string_view after) {
  if (isLineLocal(before, after)) return true;
  // A pattern with nothing required is rejected before the translator is asked.
  if (requiredLiteral(before, after).text.empty()) return false;
  return patternInfo(replaceQuoteMarker(extractPattern(before, after)).view()).withinLines;
}

}  // namespace srcpick
