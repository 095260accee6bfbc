// Memory hints for large buffers that are filled once from start to end.
#pragma once

#include <cstddef>

namespace srcpick {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes)
// with transparent huge pages. A 200 MB body or a 50 MB converted page then
// costs a few dozen page faults instead of tens of thousands. Only a hint:
// ranges under 8 MiB, and systems without the feature, are left alone.
void adviseHugePages(const void* data, std::size_t bytes) noexcept;

}  // namespace srcpick
