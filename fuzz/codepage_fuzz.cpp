// The code-page conversions over any bytes and any UTF-16 units.
//
// Pinned round trips:
// - every valid code-page-936 text comes back byte for byte through UTF-16
//   (and through UTF-8); valid means: bytes 0x01..0x80 and 0xFF alone, or a
//   lead byte 0x81..0xFE followed by a trail byte 0x40..0x7E or 0x80..0xFE.
//   Every one of those 24,070 characters has a mapping of its own in the
//   Windows table, so none may come back changed;
// - every valid UTF-8 text comes back byte for byte through UTF-16;
// - a page that is not valid UTF-8 keeps all its ASCII characters, in order;
// - any UTF-16 (unpaired surrogates too) becomes 936 text in which each code
//   point is either itself or one '?'.
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "text/codepage.h"

namespace srcpick::fuzz {
namespace {

// Builds a valid 936 text from arbitrary bytes, so the fuzzer explores the
// whole double-byte table.
std::string valid936(FuzzedDataProvider& in) {
  const std::vector<uint8_t> raw = in.ConsumeRemainingBytes<uint8_t>();
  std::string out;
  for (std::size_t i = 0; i < raw.size() && out.size() < 1024; ++i) {
    const uint8_t b = raw[i];
    if (b == 0) continue;
    if (b < 0x81 || b == 0xFF) {
      out.push_back(static_cast<char>(b));
    } else {
      const int k = i + 1 < raw.size() ? raw[++i] % 190 : 0;  // 0x40..0x7E, then 0x80..0xFE
      out.push_back(static_cast<char>(b));
      out.push_back(static_cast<char>(k < 63 ? 0x40 + k : 0x80 + (k - 63)));
    }
  }
  return out;
}

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;  // a Text ends there anyway
    std::size_t n;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else
      return false;
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// The ASCII characters of a 936 text, '?' left out. A lead byte takes the
// next byte with it only when that is a trail byte (0x40..0x7E, 0x80..0xFE):
// a stray lead byte must not swallow the '<' or '"' after it.
std::string asciiOf936(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
      const auto t = static_cast<unsigned char>(s[i + 1]);
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
        i += 2;
        continue;
      }
    }
    if (c < 0x80 && c != '?') out.push_back(static_cast<char>(c));
    ++i;
  }
  return out;
}

std::string asciiOfBytes(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80 && c != '?' && c != 0) out.push_back(static_cast<char>(c));
  }
  return out;
}

void checkWideShape(const Bytes& wide, std::size_t inputBytes) {
  if (wide.empty()) return;
  FUZZ_CHECK(wide.size() % 2 == 0);
  FUZZ_CHECK(wide.size() >= 4);
  FUZZ_CHECK(wide.view().substr(wide.size() - 2) == std::string_view("\0\0", 2));
  FUZZ_CHECK(wide.size() / 2 <= inputBytes + 1);  // at most one unit per byte, plus the zero unit
}

void checkValid936(const Text& t) {
  const Bytes wide = utf8ToWide(t, kCodePageGbk);
  checkWideShape(wide, t.size());
  FUZZ_CHECK_EQ_TEXT(wideToMultiByte(wide, kCodePageGbk).view(), t.view());
  FUZZ_CHECK_EQ_TEXT(wideToMultiByte(wide).view(), t.view());  // the ANSI code page is 936
  FUZZ_CHECK_EQ_TEXT(utf16ToText(textToUtf16(t)).view(), t.view());
  // Through UTF-8 and back, as a page written by the window would travel.
  const std::string utf8 = textToUtf8(t);
  FUZZ_CHECK(validUtf8(utf8));
  FUZZ_CHECK_EQ_TEXT(utf8ToGbk(utf8).view(), t.view());
}

void checkAnyUtf8(const Text& t) {
  const Bytes wide = utf8ToWide(t);
  checkWideShape(wide, t.size());
  FUZZ_CHECK(wide.empty() == t.empty());
  const Text gbk = utf8ToGbk(t);
  FUZZ_CHECK_EQ_TEXT(wideToMultiByte(wide, kCodePageGbk).view(), gbk.view());
  FUZZ_CHECK_EQ_TEXT(asciiOf936(gbk), asciiOfBytes(t));
  if (validUtf8(t)) FUZZ_CHECK_EQ_TEXT(wideToMultiByte(wide, kCodePageUtf8).view(), t.view());
  // Any bytes read as 936 give one unit at most per byte and never fail.
  const std::u16string units = textToUtf16(t);
  FUZZ_CHECK(units.size() <= t.size());
  FUZZ_CHECK(units.empty() == t.empty());
  FUZZ_CHECK_EQ_TEXT(asciiOf936(utf16ToText(units)), asciiOf936(t));
}

void checkAnyUtf16(FuzzedDataProvider& in) {
  const std::vector<uint8_t> raw = in.ConsumeRemainingBytes<uint8_t>();
  std::u16string units;  // little-endian pairs, read from the front
  for (std::size_t i = 0; i + 1 < raw.size() && units.size() < 512; i += 2) {
    units.push_back(static_cast<char16_t>(raw[i] | (raw[i + 1] << 8)));
  }
  const std::u16string_view upToZero = std::u16string_view(units).substr(0, units.find(u'\0'));
  const Text t = utf16ToText(units);
  const std::u16string back = textToUtf16(t);
  // One unit back per code point: itself, or '?' when 936 lacks it.
  std::size_t j = 0;
  for (std::size_t i = 0; i < upToZero.size(); ++i, ++j) {
    const char16_t u = upToZero[i];
    const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < upToZero.size() && upToZero[i + 1] >= 0xDC00 &&
                      upToZero[i + 1] <= 0xDFFF;
    FUZZ_CHECK(j < back.size());
    if (pair) {
      FUZZ_CHECK(back[j] == u'?');
      ++i;
    } else {
      FUZZ_CHECK(back[j] == u || back[j] == u'?');
    }
  }
  FUZZ_CHECK_EQ_INT(j, back.size());
}

}  // namespace
}  // namespace srcpick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace srcpick;
  using namespace srcpick::fuzz;
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      checkValid936(Text(valid936(in)));
      break;
    case 1:
      checkAnyUtf8(consumeText(in, 1024));
      break;
    default:
      checkAnyUtf16(in);
      break;
  }
  return 0;
}
