/*
 * Rewrites a 936 text in one left-to-right pass, stepping over each two-byte character by its lead
 * byte: ASCII letters are lowered in a copy, or printable ASCII is swapped for its full-width A1
 * and A3 pairs and back.
 */
#include "text/fold.h"

#include <string>
#include <utility>

#include "text/internal/scan.h"

namespace srcpick {

using scan::at;
using scan::isLead;
using scan::u8;

Text toLowerCase(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size();) {
    const u8 b = at(out, i);
    if (isLead(b)) {
      i += 2;  // the trail byte is never folded; a lone lead at the end is kept
    } else {
      out[i] = static_cast<char>(asciiLower(b));
      ++i;
    }
  }
  return Text(std::move(out));
}

Text toFullWidth(std::string_view text) {
  std::string out;
  // Each one-byte character grows to at most two bytes and two-byte ones are copied as they are,
  // so twice the input is always enough.
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    const u8 b = at(text, i);
    if (isLead(b)) {
      if (i + 1 >= text.size()) break;
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (b == 0x20) {
      out.append("\xA1\xA1");
    } else if (b == 0x7E) {
      out.append("\xA1\xAB");
    } else if (b >= 0x21 && b <= 0x7D) {
      out.push_back('\xA3');
      // '!' (0x21) becomes A3 A1, and adding 0x80 keeps every trail inside A1..FD.
      out.push_back(static_cast<char>(b + 0x80));
    } else {
      out.push_back(static_cast<char>(b));
    }
    ++i;
  }
  return Text(std::move(out));
}

Text toHalfWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const u8 b = at(text, i);
    if (!isLead(b)) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const u8 t = at(text, i + 1);
    // Trails A1..FE give back 0x21..0x7E, so A3 FE folds to '~' as A1 AB does.
    if (b == 0xA3 && t >= 0xA1 && t <= 0xFE) {
      out.push_back(static_cast<char>(t - 0x80));
    } else if (b == 0xA1 && t == 0xA1) {
      out.push_back(' ');
    } else if (b == 0xA1 && t == 0xAB) {
      out.push_back('~');
    } else if (b == 0xA1 && (t == 0xEE || t == 0xEF)) {
      out.push_back('*');
    } else {
      out.append(text.substr(i, 2));
    }
    i += 2;
  }
  return Text(std::move(out));
}

}  // namespace srcpick
