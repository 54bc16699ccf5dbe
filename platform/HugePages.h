// Large blocks and their pages: a hint that lets the system back a block
// about to be written with huge pages, and giving back the pages of a block
// that is no longer read.
#pragma once

#include <cstddef>

namespace quirn {

// Asks for huge pages under a block of `size` bytes at `block` that is about
// to be written: one page fault per 2 MiB rather than one per 4 KiB. The
// system may say no, and then nothing changes; small blocks are left alone.
void AdviseHugePages(void* block, std::size_t size);

// Gives the whole pages inside a block of heap memory that will not be read
// again back to the system; they read as zero afterwards, and the bytes of
// pages the block shares with its neighbours stay as they are. Where the
// system has no such call, nothing happens.
void ReleasePages(void* block, std::size_t size);

// Blocks of a few hundred KiB and more come from the system and go back to
// it as soon as they are freed. The C library otherwise raises its bar for
// that to the size of each such block freed, and from then on keeps blocks
// of that size in its pools (one per thread) after they are freed: a run
// whose threads pass segment-sized buffers around holds several megabytes
// more than it uses. For a program's start.
void ReturnLargeBlocksOnFree();

}  // namespace quirn
