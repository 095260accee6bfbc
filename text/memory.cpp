/*
 * Hints huge pages for a large buffer on Linux and does nothing elsewhere.
 */
#include "text/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace srcpick {

void adviseHugePages(const void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (!data || bytes < 4 * kHuge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // Only whole aligned pages are advised: data at 0x201000 with 10 MiB gives [0x400000, 0xC00000),
  // which is 8 MiB.
  const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (start + bytes) & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  static_cast<void>(data);
  static_cast<void>(bytes);
#endif
}

}  // namespace srcpick
