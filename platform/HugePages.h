// Large blocks written once from end to end: a hint that lets the system
// back them with huge pages.
#pragma once

#include <cstddef>

namespace quirn {

// Asks for huge pages under a block of `size` bytes at `block` that is about
// to be written: one page fault per 2 MiB rather than one per 4 KiB. The
// system may say no, and then nothing changes; small blocks are left alone.
void AdviseHugePages(void* block, std::size_t size);

}  // namespace quirn
