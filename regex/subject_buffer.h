// Storage for big subjects. Internal to the regex library.
//
// A 50 MB page becomes 100 MB of UTF-16. Fresh memory costs a page fault per
// 4 KiB page on first touch, which on a virtual machine takes longer than the
// conversion itself, so large buffers get their own mapping with transparent
// huge pages (2 MiB per fault). Small ones come from the heap.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace srcpick::regex_internal {

template <class T>
class SubjectBuffer {
 public:
  SubjectBuffer() = default;
  // Room for `capacity` elements, not initialised.
  explicit SubjectBuffer(std::size_t capacity);
  SubjectBuffer(SubjectBuffer&&) noexcept = default;
  SubjectBuffer& operator=(SubjectBuffer&&) noexcept = default;

  [[nodiscard]] T* data() noexcept { return data_.get(); }
  [[nodiscard]] std::basic_string_view<T> view() const noexcept { return {data_.get(), size_}; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  void setSize(std::size_t size) noexcept { size_ = size; }

 private:
  struct Release {
    std::size_t mappedBytes = 0;  // 0: from the heap
    void* base = nullptr;         // start of the mapping, before alignment
    void operator()(T* p) const noexcept;
  };
  std::unique_ptr<T, Release> data_;
  std::size_t size_ = 0;
};

extern template class SubjectBuffer<char>;
extern template class SubjectBuffer<char16_t>;

struct WideSubject {
  SubjectBuffer<char16_t> units;
  bool hasSurrogates = false;  // whether any unit is a surrogate (then check UTF-16 validity)
};

// `text` (936) as UTF-16, exactly as textToUtf16(text) gives it, converted
// piece by piece of about `chunk` bytes straight into a SubjectBuffer (no
// second full-size copy). Pieces are cut after a byte below 0x80: such a byte
// always ends a character (a one-byte character, or the trail of a pair,
// or a byte read on its own after a lead byte it cannot follow), so each
// piece converts as it would inside the whole text.
// Surrogates are looked for while each piece is still in the cache.
//   toUtf16("a\xD6\xD0").units.view() == u"a\u4E2D"
[[nodiscard]] WideSubject toUtf16(std::string_view text, std::size_t chunk = 32u << 10);

// A copy of `text` up to its first zero byte (a Text never holds one).
[[nodiscard]] SubjectBuffer<char> copyText(std::string_view text);

}  // namespace srcpick::regex_internal
