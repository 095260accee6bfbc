#include "regex/subject_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/codepage.h"

namespace srcpick::regex_internal {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a buffer comes from the heap: a mapping of its own would not pay.
constexpr std::size_t kMapThreshold = std::size_t{8} << 20;

// Whether any unit is a surrogate: eight units a step, without early exit
// (the answer is almost always no).
bool anySurrogate(std::u16string_view s) noexcept {
  const char16_t* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  unsigned found = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  __m128i any = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    any = _mm_or_si128(any, _mm_cmpeq_epi16(_mm_and_si128(v, mask), surrogate));
  }
  found = static_cast<unsigned>(_mm_movemask_epi8(any));
#endif
  for (; i < n; ++i) found |= (p[i] & 0xF800u) == 0xD800u ? 1u : 0u;
  return found != 0;
}

}  // namespace

template <class T>
SubjectBuffer<T>::SubjectBuffer(std::size_t capacity) {
  const std::size_t bytes = capacity * sizeof(T);
  if (bytes >= kMapThreshold) {
    // One spare huge page lets the start be aligned to a huge-page boundary.
    const std::size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED) {
      const auto at = (reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) / kHugePage * kHugePage;
#ifdef MADV_HUGEPAGE
      madvise(reinterpret_cast<void*>(at), mapped - (at - reinterpret_cast<std::uintptr_t>(base)),
              MADV_HUGEPAGE);  // only a hint: without huge pages it works as before
#endif
      data_ = std::unique_ptr<T, Release>(reinterpret_cast<T*>(at), Release{mapped, base});
      return;
    }
  }
  data_ = std::unique_ptr<T, Release>(new T[capacity == 0 ? 1 : capacity], Release{});
}

template <class T>
void SubjectBuffer<T>::Release::operator()(T* p) const noexcept {
  if (mappedBytes != 0) {
    munmap(base, mappedBytes);
  } else {
    delete[] p;
  }
}

template class SubjectBuffer<char>;
template class SubjectBuffer<char16_t>;

WideSubject toUtf16(std::string_view text, std::size_t chunk) {
  // Every byte gives at most one unit (a two-byte character gives one).
  WideSubject out{SubjectBuffer<char16_t>(text.size())};
  std::size_t done = 0, units = 0;
  while (done < text.size()) {
    std::size_t end = std::min(text.size(), done + (chunk == 0 ? 1 : chunk));
    while (end < text.size() && isSteppingLead(static_cast<unsigned char>(text[end - 1]))) ++end;
    // The text ends at its first zero byte. Looked for piece by piece, so the
    // piece is read from memory once for this and the conversion.
    if (const void* zero = std::memchr(text.data() + done, 0, end - done)) {
      end = static_cast<std::size_t>(static_cast<const char*>(zero) - text.data());
      text = text.substr(0, end);
    }
    const std::size_t written = textToUtf16Into(text.substr(done, end - done), out.units.data() + units);
    out.hasSurrogates = out.hasSurrogates || anySurrogate({out.units.data() + units, written});
    units += written;
    done = end;
  }
  out.units.setSize(units);
  return out;
}

SubjectBuffer<char> copyText(std::string_view text) {
  text = untilZeroByte(text);
  SubjectBuffer<char> out(text.size());
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  out.setSize(text.size());
  return out;
}

}  // namespace srcpick::regex_internal
