/*
 * Both page hints round a block inward to whole pages and pass only those pages to madvise. On
 * glibc, setting the mmap threshold to a fixed value also stops malloc from raising it as large
 * blocks are freed.
 */
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>

#include "platform/HugePages.h"

namespace quirn {

namespace {

// Calls advise on the whole pages of `page` bytes inside the block, if any.
void AdviseWholePages(void* block, std::size_t size, std::uintptr_t page, int advice) {
    // start rounds the block's address up to a page and end rounds its last byte down, so partial
    // pages are left alone: with 4096-byte pages, a block at 5000 of 10000 bytes gives start 8192
    // and end 12288 (15000 rounded down), which is one page.
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) / page * page;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, advice);
}

}  // namespace

void AdviseHugePages(void* block, std::size_t size) {
    constexpr std::size_t Worthwhile = std::size_t{4} << 20;
    if (size >= Worthwhile) AdviseWholePages(block, size, 4096, MADV_HUGEPAGE);
}

void ReleasePages(void* block, std::size_t size) {
    AdviseWholePages(block, size, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)), MADV_DONTNEED);
}

void ReturnLargeBlocksOnFree() {
#if defined(__GLIBC__)
    // 256 << 10 is 262144 bytes; blocks at or above this size are served by mmap and unmapped when
    // freed.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
}

}  // namespace quirn
