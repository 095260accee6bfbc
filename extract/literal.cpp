#include "extract/literal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace srcpick {

std::size_t AsciiText::find(std::string_view hay, std::size_t from) const {
  const std::size_t n = folded_.size();
  if (n == 0) return from <= hay.size() ? from : std::string_view::npos;
  if (hay.size() < n || from > hay.size() - n) return std::string_view::npos;
  const std::size_t lastStart = hay.size() - n;
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(folded_[0]), last = _mm_set1_epi8(folded_[n - 1]);
  const __m128i firstCase = _mm_set1_epi8(isLetter(folded_[0]) ? 0x20 : 0);
  const __m128i lastCase = _mm_set1_epi8(isLetter(folded_[n - 1]) ? 0x20 : 0);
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
