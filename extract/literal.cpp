/*
 * Builds a marker's search form and finds it in text, with ASCII letters compared without case; it
 * also tells whether a 936 position starts a character and whether a marker's non-ASCII characters
 * have no case. The MarkerBytes constructor fixes folded_ and foldable_ once, and find and
 * matchesAt only read them. find compares the first and last marker bytes 32 bytes a step with
 * AVX2, then 16 with SSE2, then one by one, and each stage resumes at the index the last one
 * reached. CharacterStarts remembers the last start it proved, so rising queries cost only the
 * bytes in between.
 */
#include "extract/literal.h"

#include "regex/caseless.h"
#include "text/codepage.h"
#include "text/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace srcpick {
namespace {

// The trail ranges a 936 pair accepts: 0x7F and 0xFF never trail a lead.
bool isTrail936(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }

// Bytes of the 936 character at `p`, as the conversion reads it: a lead byte
// takes the next one only when that can trail it.
std::size_t width936(std::string_view t, std::size_t p) {
  // A lead byte at the end of the text, or one followed by a non-trail byte, counts as a one-byte
  // character.
  return isCodePageLead(static_cast<unsigned char>(t[p])) && p + 1 < t.size() &&
                 isTrail936(static_cast<unsigned char>(t[p + 1]))
             ? 2
             : 1;
}

}  // namespace

// folded_ begins as a copy and foldable_ as all zeros. Only one-byte ASCII letters are lowered and
// flagged; in 936 a letter that trails a pair is stepped over with w == 2 and keeps its case.
MarkerBytes::MarkerBytes(std::string_view bytes, bool in936) : folded_(bytes), foldable_(bytes.size(), 0) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t w = in936 ? width936(bytes, i) : 1;
    const char c = bytes[i];
    if (w == 1 && isAsciiLetter(c)) {
      foldable_[i] = 1;
      folded_[i] = asciiLower(c);
    }
    i += w;
  }
}

bool CharacterStarts::at(std::size_t p) {
  std::size_t s = known_;
  if (p < known_) s = 0;  // asked out of order: walk afresh
  // A byte below 0x40 cannot be a trail, so the byte after the nearest one starts a character. If
  // no such byte lies after the known start, the walk resumes from known_.
  for (std::size_t i = p; i > s; --i) {
    if (static_cast<unsigned char>(text_[i - 1]) < 0x40) {
      s = i;
      break;
    }
  }
  while (s < p) s += width936(text_, s);
  // s is a character start even when it overshoots p, so it can seed the next query.
  known_ = s;
  return s == p;
}

bool markerIsCaseless(std::string_view marker) {
  for (const char16_t c : textToUtf16(marker)) {
    // A unit that is U+FFFD (an invalid byte after conversion), or that isCaselessUnit rejects,
    // could fold differently in the regex.
    if (c >= 0x80 && (c == 0xFFFD || !isCaselessUnit(c))) return false;
  }
  return true;
}

#if defined(__x86_64__)
// The same search as the portable one below, thirty-two bytes a step, for
// processors that have AVX2 (asked once at run time).
// Leaves `i` where the portable search goes on when it finds nothing.
[[gnu::target("avx2")]] std::size_t MarkerBytes::findWide(std::string_view hay, std::size_t& i,
                                                          std::size_t lastStart) const {
  const std::size_t n = folded_.size();
  const __m256i first = _mm256_set1_epi8(folded_[0]), last = _mm256_set1_epi8(folded_[n - 1]);
  // OR with 0x20 lowers an uppercase ASCII letter. It also changes some non-letters, for example
  // '@' to '`', so these are only candidates, and matchesAt checks each one.
  const __m256i firstCase = _mm256_set1_epi8(foldable_[0] ? 0x20 : 0);
  const __m256i lastCase = _mm256_set1_epi8(foldable_[n - 1] ? 0x20 : 0);
  // Every start in the block stays at or below lastStart, and the second load ends at i + n + 30,
  // which is at most hay.size() - 1.
  for (; i + 32 <= lastStart + 1; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay.data() + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay.data() + i + n - 1));
    auto mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstCase), first),
                                              _mm256_cmpeq_epi8(_mm256_or_si256(b, lastCase), last))));
    while (mask != 0) {
      // The lowest set bit is the earliest candidate, so hits come back in position order.
      const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
      if (matchesAt(hay, i + bit)) return i + bit;
      mask &= mask - 1;
    }
  }
  return std::string_view::npos;
}
#endif

std::size_t MarkerBytes::find(std::string_view hay, std::size_t from) const {
  const std::size_t n = folded_.size();
  // An empty marker matches at from itself.
  if (n == 0) return from <= hay.size() ? from : std::string_view::npos;
  // This also keeps hay.size() - n from wrapping below zero.
  if (hay.size() < n || from > hay.size() - n) return std::string_view::npos;
  const std::size_t lastStart = hay.size() - n;
  std::size_t i = from;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && lastStart - i >= 64) {
    // With no hit, i stops after the last full 32-byte block, and the loops below cover the rest.
    if (const std::size_t at = findWide(hay, i, lastStart); at != std::string_view::npos) return at;
  }
#endif
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(folded_[0]), last = _mm_set1_epi8(folded_[n - 1]);
  const __m128i firstCase = _mm_set1_epi8(foldable_[0] ? 0x20 : 0);
  const __m128i lastCase = _mm_set1_epi8(foldable_[n - 1] ? 0x20 : 0);
  for (; i + 16 <= lastStart + 1; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + i + n - 1));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi8(_mm_or_si128(a, firstCase), first), _mm_cmpeq_epi8(_mm_or_si128(b, lastCase), last))));
    while (mask != 0) {
      const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
      if (matchesAt(hay, i + bit)) return i + bit;
      mask &= mask - 1;
    }
  }
#endif
  for (; i <= lastStart; ++i) {
    if (matchesAt(hay, i)) return i;
  }
  return std::string_view::npos;
}

}  // namespace srcpick
