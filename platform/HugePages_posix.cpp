#include <sys/mman.h>

#include <cstdint>

#include "platform/HugePages.h"

namespace quirn {

void AdviseHugePages(void* block, std::size_t size) {
    constexpr std::uintptr_t Page = 4096;
    constexpr std::size_t Worthwhile = std::size_t{4} << 20;
    if (size < Worthwhile) return;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + Page - 1) & ~(Page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(Page - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace quirn
