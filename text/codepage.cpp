#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/internal/cp936_tables.h"
#include "text/memory.h"

// How it works. ICU's "windows-936-2000" converter is the authority on code
// page 936: it is the platform's table (0x80 is the euro sign, 0xFF is
// U+F8F5, the user-defined area maps to the private use area). Converting
// through ICU directly is correct but slow (a 50 MB page goes UTF-8 -> UTF-16
// -> 936 through two converters and their callbacks), so the build reads the
// converter's two directions into flat tables that are compiled into the
// program (text/internal/gen_cp936_tables.cpp), and all conversions run on
// those tables with an ASCII fast path. UTF-8 is decoded
// here, following the Unicode rule for ill-formed input (one U+FFFD per
// maximal subpart), which is what ICU's "UTF-8" converter does as well. The
// tests hold the fast path against plain ICU conversions.

namespace srcpick {
namespace {

using u8 = unsigned char;

constexpr char32_t kReplacement = 0xFFFD;
// What a UTF-16 decoder reports for an unpaired surrogate: no character at
// all, so every target writes its substitute.
constexpr char32_t kUnpaired = 0x110000;
constexpr char kSubstitute = '?';

// --- the code page 936 tables ------------------------------------------------

// Built into the program (text/internal/cp936_tables.h): nothing to read or
// build at start-up, and the pages of the tables come in as they are touched.
const GbkTables* gbkTables() { return &kGbkTables; }

// Reserves room for a result of up to n units. A large result is written
// once from start to end, so on Linux we ask for transparent huge pages:
// a 50 MB page then costs a few dozen page faults instead of twelve thousand.
template <class Store>
void reserveFor(Store& s, std::size_t n) {
  s.reserve(n);
  adviseHugePages(s.data(), s.capacity() * sizeof(typename Store::value_type));
}

// --- output --------------------------------------------------------------------

// The converters write into a small buffer through a local pointer (kept out
// of memory so that byte stores cannot alias it) and append it to the result
// when full: no zero-filled worst-case allocation, and the result touches
// only the memory it uses.
void appendUnits(std::string& out, const char* p, std::size_t n) { out.append(p, n); }
void appendUnits(std::u16string& out, const char16_t* p, std::size_t n) { out.append(p, n); }
// UTF-16 kept in Bytes: little-endian.
void appendUnits(std::string& out, const char16_t* p, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    out.append(reinterpret_cast<const char*>(p), n * 2);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(static_cast<char>(p[i] & 0xFF));
      out.push_back(static_cast<char>(p[i] >> 8));
    }
  }
}

template <class Unit, class Store>
class Output {
 public:
  static constexpr std::size_t kCapacity = 8192;
  static constexpr std::size_t kWidest = 4;  // units one character may need

  explicit Output(Store& store) : store_(store) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Unit* begin() noexcept { return buf_; }
  Unit* end() noexcept { return buf_ + kCapacity; }
  // Past this point a character may not fit.
  Unit* limit() noexcept { return buf_ + kCapacity - kWidest; }
  Unit* flush(Unit* o) {
    appendUnits(store_, buf_, static_cast<std::size_t>(o - buf_));
    return buf_;
  }
  // Long runs of unchanged units skip the buffer.
  static constexpr bool kDirect = std::is_same_v<typename Store::value_type, Unit>;
  void appendDirect(const Unit* p, std::size_t n) { store_.append(p, n); }

 private:
  Store& store_;
  Unit buf_[kCapacity];
};

// Copies n ASCII units, changing their width if need be.
inline void copyAscii(const u8* s, char* d, std::size_t n) noexcept { std::memcpy(d, s, n); }

inline void copyAscii(const u8* s, char16_t* d, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < n; ++i) d[i] = s[i];
}

inline void copyAscii(const char16_t* s, char* d, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < n; ++i) d[i] = static_cast<char>(s[i]);
}

// --- decoding --------------------------------------------------------------------

struct Decoded {
  char32_t cp;
  std::size_t length;  // input units consumed
};

// Well-formed UTF-8 (Unicode, table 3-7): per lead byte, the sequence length
// and the range of the second byte; later bytes are 80..BF.
struct Utf8Lead {
  u8 length, low, high;
};

constexpr std::array<Utf8Lead, 256> kUtf8Leads = [] {
  std::array<Utf8Lead, 256> t{};
  for (int b = 0xC2; b <= 0xDF; ++b) t[b] = {2, 0x80, 0xBF};
  for (int b = 0xE1; b <= 0xEF; ++b) t[b] = {3, 0x80, 0xBF};
  t[0xE0] = {3, 0xA0, 0xBF};  // no overlongs
  t[0xED] = {3, 0x80, 0x9F};  // no surrogates
  for (int b = 0xF1; b <= 0xF3; ++b) t[b] = {4, 0x80, 0xBF};
  t[0xF0] = {4, 0x90, 0xBF};
  t[0xF4] = {4, 0x80, 0x8F};  // nothing above U+10FFFF
  return t;
}();

// One character at p (not ASCII). An ill-formed sequence yields U+FFFD for its
// maximal subpart: the longest prefix of a well-formed sequence, at least one
// byte. So C0 80 gives two, E0 20 gives one and then the space, ED A0 80
// (a surrogate) gives three, and a sequence cut short at the end gives one.
[[gnu::always_inline]] inline Decoded decodeUtf8(const u8* p, const u8* end) noexcept {
  const u8 b0 = p[0];
  // The common case first, tested on one word: a three-byte character other
  // than E0 and ED (CJK lies in E3..E9), whose second byte has no narrower
  // range than 80..BF.
  if constexpr (std::endian::native == std::endian::little) {
    if (end - p >= 4) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      if ((w & 0xC0C0F0) == 0x8080E0 && b0 != 0xE0 && b0 != 0xED) {
        return {char32_t(b0 & 0x0F) << 12 | char32_t(w >> 2 & 0xFC0) | char32_t(w >> 16 & 0x3F), 3};
      }
    }
  }
  const Utf8Lead r = kUtf8Leads[b0];
  if (r.length == 0 || end - p < 2 || p[1] < r.low || p[1] > r.high) return {kReplacement, 1};
  if (r.length == 2) return {char32_t(b0 & 0x1F) << 6 | char32_t(p[1] & 0x3F), 2};
  if (end - p < 3 || (p[2] & 0xC0) != 0x80) return {kReplacement, 2};
  if (r.length == 3) {
    return {char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F), 3};
  }
  if (end - p < 4 || (p[3] & 0xC0) != 0x80) return {kReplacement, 3};
  return {char32_t(b0 & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
              char32_t(p[3] & 0x3F),
          4};
}

[[gnu::always_inline]] inline Decoded decodeUtf16(const char16_t* p, const char16_t* end) noexcept {
  const char16_t u = p[0];
  if (u < 0xD800 || u > 0xDFFF) return {u, 1};
  if (u <= 0xDBFF && end - p >= 2 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
    return {0x10000 + (char32_t(u - 0xD800) << 10) + char32_t(p[1] - 0xDC00), 2};
  }
  return {kUnpaired, 1};
}

// The tables as plain pointers, copied into each conversion loop.
struct Gbk {
  const bool* lead;
  const char16_t* single;
  const char16_t* pair;
  const uint16_t* fromUnicode;

  explicit Gbk(const GbkTables& t)
      : lead(t.lead.data()),
        single(t.single.data()),
        pair(t.pair.data()),
        fromUnicode(t.fromUnicode.data()) {}

  // One character at p (not ASCII). A lead byte at the end, or before a byte
  // that cannot follow it, becomes U+FFFD on its own.
  [[gnu::always_inline]] Decoded decode(const u8* p, const u8* end) const noexcept {
    if (!lead[p[0]]) return {single[p[0]], 1};
    if (end - p < 2) return {kReplacement, 1};
    const char16_t u = pair[static_cast<std::size_t>(p[0] << 8 | p[1])];
    return u == 0 ? Decoded{kReplacement, 1} : Decoded{u, 2};
  }

  [[gnu::always_inline]] char* encode(char32_t cp, char* o) const noexcept {
    const uint16_t v = cp < 0x10000 ? fromUnicode[cp] : 0;
    if (v >= 0x100) {
      o[0] = static_cast<char>(v >> 8);
      o[1] = static_cast<char>(v & 0xFF);
      return o + 2;
    }
    *o = v != 0 ? static_cast<char>(v) : kSubstitute;
    return o + 1;
  }
};

// --- encoding ---------------------------------------------------------------------

[[gnu::always_inline]] inline char16_t* encodeUtf16(char32_t cp, char16_t* o) noexcept {
  if (cp < 0x10000) {
    *o = static_cast<char16_t>(cp);
    return o + 1;
  }
  cp -= 0x10000;
  o[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  o[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return o + 2;
}

[[gnu::always_inline]] inline char* encodeUtf8(char32_t cp, char* o) noexcept {
  if (cp < 0x80) {
    *o = static_cast<char>(cp);
    return o + 1;
  }
  if (cp < 0x800) {
    o[0] = static_cast<char>(0xC0 | cp >> 6);
    o[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return o + 2;
  }
  if (cp < 0x10000) {
    o[0] = static_cast<char>(0xE0 | cp >> 12);
    o[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    o[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return o + 3;
  }
  if (cp < kUnpaired) {
    o[0] = static_cast<char>(0xF0 | cp >> 18);
    o[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    o[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    o[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return o + 4;
  }
  *o = kSubstitute;
  return o + 1;
}

// --- the conversion loop ---------------------------------------------------------

// Length of the run of units in 1..0x7F at p: identical in UTF-8, UTF-16 and
// code page 936, so they are copied through unconverted.
inline std::size_t asciiRun(const u8* p, const u8* end) noexcept {
  const u8* s = p;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero))));
    if (stop != 0) return static_cast<std::size_t>(p - s) + static_cast<std::size_t>(std::countr_zero(stop));
    p += 16;
  }
#endif
  while (p < end && *p != 0 && *p < 0x80) ++p;
  return static_cast<std::size_t>(p - s);
}

inline std::size_t asciiRun(const char16_t* p, const char16_t* end) noexcept {
  const char16_t* s = p;
#if defined(__SSE2__)
  // Signed compares: units from 0x8000 up are negative, so 0 < u < 0x80
  // holds for ASCII alone.
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(0x80);
  while (end - p >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(v, zero), _mm_cmplt_epi16(v, top));
    const auto good = static_cast<unsigned>(_mm_movemask_epi8(ascii));
    if (good != 0xFFFF)
      return static_cast<std::size_t>(p - s) + static_cast<std::size_t>(std::countr_one(good) / 2);
    p += 8;
  }
#endif
  while (p < end && *p != 0 && *p < 0x80) ++p;
  return static_cast<std::size_t>(p - s);
}

// Converts [p, end) up to the first zero unit into `out`, flushing it at the
// end; returns true when it met a zero unit. `decode` reads one character
// that is not ASCII; `encode` writes one character of any kind.
template <class In, class Unit, class Store, class Decode, class Encode>
bool convert(const In* p, const In* end, Output<Unit, Store>& out, Decode decode, Encode encode) {
  Unit* o = out.begin();
  Unit* const limit = out.limit();
  bool metZero = false;
  while (p < end) {
    if (*p >= 0x80) {
      if (o > limit) o = out.flush(o);
      const Decoded d = decode(p, end);
      o = encode(d.cp, o);
      p += d.length;
      continue;
    }
    if (*p == 0) {
      metZero = true;
      break;
    }
    std::size_t n = asciiRun(p, end);
    if constexpr (Output<Unit, Store>::kDirect && sizeof(In) == sizeof(Unit)) {
      if (n >= 256) {
        o = out.flush(o);
        out.appendDirect(reinterpret_cast<const Unit*>(p), n);
        p += n;
        continue;
      }
    }
    while (n > 0) {
      if (o == out.end()) o = out.flush(o);
      const std::size_t k = std::min(n, static_cast<std::size_t>(out.end() - o));
      copyAscii(p, o, k);
      o += k;
      p += k;
      n -= k;
    }
  }
  out.flush(o);
  return metZero;
}

// The pieces, as function objects so that every loop is inlined whole.
#define SRCPICK_INLINE [[gnu::always_inline]] inline
struct FromUtf8 {
  SRCPICK_INLINE Decoded operator()(const u8* p, const u8* end) const noexcept { return decodeUtf8(p, end); }
};
struct FromUtf16 {
  SRCPICK_INLINE Decoded operator()(const char16_t* p, const char16_t* end) const noexcept {
    return decodeUtf16(p, end);
  }
};
struct FromGbk {
  Gbk gbk;
  SRCPICK_INLINE Decoded operator()(const u8* p, const u8* end) const noexcept { return gbk.decode(p, end); }
};
struct ToUtf16 {
  SRCPICK_INLINE char16_t* operator()(char32_t c, char16_t* o) const noexcept { return encodeUtf16(c, o); }
};
struct ToUtf8 {
  SRCPICK_INLINE char* operator()(char32_t c, char* o) const noexcept { return encodeUtf8(c, o); }
};
struct ToGbk {
  Gbk gbk;
  SRCPICK_INLINE char* operator()(char32_t c, char* o) const noexcept { return gbk.encode(c, o); }
};
#undef SRCPICK_INLINE

// UTF-16 held in Bytes is little-endian and may be misaligned: it is read in
// chunks into an aligned buffer. A high surrogate at the end of a chunk waits
// for the next one so that a pair is never split.
template <class Unit, class Store, class Encode>
void convertWide(const Bytes& wide, Output<Unit, Store>& out, Encode encode) {
  constexpr std::size_t kChunk = 4096;
  char16_t buf[kChunk + 1];
  const std::size_t units = wide.size() / 2;
  std::size_t done = 0, carried = 0;
  while (done < units) {
    const std::size_t k = std::min(kChunk, units - done);
    std::memcpy(buf + carried, wide.data() + done * 2, k * 2);
    if constexpr (std::endian::native == std::endian::big) {
      for (std::size_t i = carried; i < carried + k; ++i)
        buf[i] = static_cast<char16_t>(buf[i] >> 8 | buf[i] << 8);
    }
    done += k;
    std::size_t n = carried + k;
    carried = 0;
    if (done < units && buf[n - 1] >= 0xD800 && buf[n - 1] <= 0xDBFF) {
      carried = 1;
      --n;
    }
    if (convert(buf, buf + n, out, FromUtf16{}, encode)) return;
    if (carried) buf[0] = buf[n];
  }
}

// Converts multibyte `text` up to its first zero byte, appending to `store`.
template <class Unit, class Store, class Decode, class Encode>
void convertText(std::string_view text, Store& store, Decode decode, Encode encode) {
  Output<Unit, Store> out(store);
  const u8* p = reinterpret_cast<const u8*>(text.data());
  convert(p, p + text.size(), out, decode, encode);
}

bool isGbk(int codePage) { return codePage == kCodePageGbk || codePage == kCodePageAnsi; }

}  // namespace

Bytes utf8ToWide(std::string_view text, std::optional<int> codePage) {
  const int cp = codePage.value_or(kCodePageUtf8);
  std::string out;
  if (cp == kCodePageUtf8) {
    reserveFor(out, text.size() * 2 + 2);  // one unit per byte at most
    convertText<char16_t>(text, out, FromUtf8{}, ToUtf16{});
  } else if (const GbkTables* gbk = gbkTables(); gbk && isGbk(cp)) {
    reserveFor(out, text.size() * 2 + 2);
    convertText<char16_t>(text, out, FromGbk{Gbk(*gbk)}, ToUtf16{});
  }
  if (out.empty()) return {};  // empty text (up to its first zero byte) or unknown code page
  out.append(2, '\0');
  return Bytes(std::move(out));
}

Text wideToMultiByte(const Bytes& wide, std::optional<int> codePage) {
  const int cp = codePage.value_or(kCodePageAnsi);
  std::string out;
  if (cp == kCodePageUtf8) {
    reserveFor(out, wide.size() / 2 * 3);
    Output<char, std::string> o(out);
    convertWide(wide, o, ToUtf8{});
  } else if (const GbkTables* gbk = gbkTables(); gbk && isGbk(cp)) {
    reserveFor(out, wide.size());
    Output<char, std::string> o(out);
    convertWide(wide, o, ToGbk{Gbk(*gbk)});
  }
  return Text(std::move(out));
}

Text utf8ToGbk(std::string_view text) {
  // Straight from UTF-8 to 936, with the results of going through UTF-16:
  // no character needs the intermediate form.
  const GbkTables* gbk = gbkTables();
  if (!gbk) return {};
  std::string out;
  reserveFor(out, text.size());  // never more bytes than the UTF-8 form
  convertText<char>(text, out, FromUtf8{}, ToGbk{Gbk(*gbk)});
  // The input ends at its first zero byte and no character encodes to one.
  return Text(std::move(out), Text::ZeroFree{});
}

Text checkedGbk(std::string_view text) {
  const GbkTables* tables = gbkTables();
  if (!tables) return {};
  const Gbk gbk(*tables);
  std::string out;
  reserveFor(out, text.size());  // a '?' never takes more bytes than what it stands for
  const u8* p = reinterpret_cast<const u8*>(text.data());
  const u8* const end = p + text.size();
  // A valid page is one copy: valid characters are gathered into runs that
  // are appended whole when an invalid one or the end interrupts them.
  const u8* run = p;
  while (p < end) {
    if (*p < 0x80) {
      if (*p == 0) break;
      p += asciiRun(p, end);
      continue;
    }
    const Decoded d = gbk.decode(p, end);
    if (d.cp == kReplacement) {
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
      out.push_back(kSubstitute);
      run = p + d.length;
    }
    p += d.length;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
  return Text(std::move(out), Text::ZeroFree{});
}

std::u16string textToUtf16(std::string_view text) {
  std::u16string out;
  if (const GbkTables* gbk = gbkTables()) {
    reserveFor(out, text.size());
    convertText<char16_t>(text, out, FromGbk{Gbk(*gbk)}, ToUtf16{});
  }
  return out;
}

std::size_t textToUtf16Into(std::string_view text, char16_t* out) {
  const GbkTables* tables = gbkTables();
  if (!tables) return 0;
  // Every 936 character is one BMP unit, so the output never outgrows the
  // input and needs no bounds check or staging buffer.
  const Gbk gbk(*tables);
  const u8* p = reinterpret_cast<const u8*>(text.data());
  const u8* const end = p + text.size();
  char16_t* o = out;
  while (p < end) {
#if defined(__SSE2__)
    // Sixteen bytes widened and stored at once, then kept up to the first
    // that is not ASCII: the units written never pass the bytes read, so
    // with sixteen bytes left there is room for sixteen units.
    if (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
      const auto stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero))));
      const std::size_t n = stop == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(stop));
      o += n;
      p += n;
      if (n == 16) continue;
    }
#endif
    if (*p >= 0x80) {
      const Decoded d = gbk.decode(p, end);
      *o++ = static_cast<char16_t>(d.cp);
      p += d.length;
      continue;
    }
    if (*p == 0) break;
    *o++ = *p++;
  }
  return static_cast<std::size_t>(o - out);
}

Text utf16ToText(std::u16string_view text) {
  std::string out;
  if (const GbkTables* gbk = gbkTables()) {
    reserveFor(out, text.size() * 2);
    Output<char, std::string> o(out);
    convert(text.data(), text.data() + text.size(), o, FromUtf16{}, ToGbk{Gbk(*gbk)});
  }
  return Text(std::move(out));
}

std::string textToUtf8(std::string_view text) {
  std::string out;
  if (const GbkTables* gbk = gbkTables()) {
    reserveFor(out, text.size() * 3);
    convertText<char>(text, out, FromGbk{Gbk(*gbk)}, ToUtf8{});
  }
  return out;
}

}  // namespace srcpick
