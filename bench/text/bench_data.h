// Deterministic inputs for the text benchmarks: the same bytes on every run
// and in every program that asks, so figures from different tools compare.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace srcpick::bench {

// Characters that every GBK converter writes the same way: the 3755
// first-level hanzi of GB2312 and common full-width punctuation, in UTF-8.
inline const std::vector<std::string>& hanzi() {
  static const std::vector<std::string> pool = [] {
    std::vector<std::string> v;
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
      for (int trail = 0xA1; trail <= 0xFE; ++trail) {
        if (lead == 0xD7 && trail > 0xF9) break;
        const char pair[] = {static_cast<char>(lead), static_cast<char>(trail), 0};
        v.push_back(textToUtf8(pair));
      }
    }
    return v;
  }();
  return pool;
}

inline const std::vector<std::string>& punctuation() {
  static const std::vector<std::string> pool = [] {
    std::vector<std::string> v;
    for (const char* p : {"\xA3\xAC", "\xA1\xA3", "\xA1\xA2", "\xA3\xBA", "\xA3\xBB", "\xA3\xA1", "\xA3\xBF",
                          "\xA1\xB0", "\xA1\xB1", "\xA3\xA8", "\xA3\xA9"}) {
      v.push_back(textToUtf8(p));
    }
    return v;
  }();
  return pool;
}

// A page of product listings: mostly ASCII markup, a few hanzi in one item
// out of four (about 4% of the bytes are not ASCII).
inline std::string htmlUtf8(std::size_t bytes) {
  std::mt19937 rng(1);
  const auto& han = hanzi();
  std::string s =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>listing</title></head><body>\n";
  for (unsigned i = 0; s.size() < bytes; ++i) {
    s += "<div class=\"item\"><a href=\"/path/to/page?id=" + std::to_string(i) + "&amp;x=y\">";
    if (i % 4 == 0) {
      for (int k = 0; k < 3; ++k) s += han[rng() % han.size()];
    } else {
      s += "Product name number " + std::to_string(i);
    }
    s += "</a><span class=\"price\">" + std::to_string(i * 7 % 1000) + ".00</span></div>\n";
  }
  s.resize(bytes);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  return s;
}

// Running Chinese prose: lines of 20 to 80 hanzi with punctuation, some with
// a short ASCII insert (about 97% of the bytes are not ASCII).
inline std::string chineseUtf8(std::size_t bytes) {
  std::mt19937 rng(2);
  const auto& han = hanzi();
  const auto& punct = punctuation();
  std::string s;
  while (s.size() < bytes) {
    const auto n = static_cast<unsigned>(20 + rng() % 61);
    for (unsigned k = 0; k < n; ++k)
      s += rng() % 100 < 8 ? punct[rng() % punct.size()] : han[rng() % han.size()];
    if (rng() % 10 < 3) s += " abc 123 ";
    s += '\n';
  }
  s.resize(bytes);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  return s;
}

// Code-page-936 text for the primitives: words, commas, both kinds of space
// and two-byte characters whose trail bytes lie in the ASCII range.
inline std::string mixedGbk(std::size_t bytes) {
  std::mt19937 rng(3);
  static const char* const pieces[] = {"value",    ",",       " ",        "\xA1\xA1", "\xD6\xD0\xCE\xC4",
                                       "\x81\x40", "Key=",    "\x81\x41", "x",        "\r\n",
                                       "abc",      "\xB0\xA1"};
  std::string s;
  while (s.size() < bytes) s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
  s.resize(bytes);
  if (static_cast<unsigned char>(s.back()) >= 0x80) s.back() = 'z';
  return s;
}

}  // namespace srcpick::bench
