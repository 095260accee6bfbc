// Which characters ignoring case leaves alone. The engine folds every letter
// with a case (Greek, Cyrillic, full-width Latin ...); a search that folds
// only ASCII letters finds what the engine finds only where every other
// character of its text is caseless.
//
//   isCaselessUnit(u'\u4E2D') == true   (中)
//   isCaselessUnit(u'\uFF1A') == true   (：, full-width colon)
//   isCaselessUnit(u'\uFF21') == false  (Ａ folds with ａ)
//   isCaselessUnit(u'a') == false       (ASCII letters fold)
//
// Conservative: a unit outside the ranges known to hold no cased letter
// counts as cased. Surrogates count as cased.
#pragma once

namespace srcpick {

[[nodiscard]] constexpr bool isCaselessUnit(char16_t c) {
  if (c < 0x80) return !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
  const auto in = [c](unsigned lo, unsigned hi) { return c >= lo && c < hi; };
  return (in(0x80, 0xC0) && c != 0xB5) || in(0x2000, 0x2100) || in(0x2190, 0x2460) || in(0x2500, 0x2C00) ||
         in(0x2E80, 0xA640) || in(0xAC00, 0xD800) || in(0xE000, 0xFB00) || in(0xFF01, 0xFF21) ||
         in(0xFF3B, 0xFF41) || in(0xFF5B, 0x10000);
}

}  // namespace srcpick
