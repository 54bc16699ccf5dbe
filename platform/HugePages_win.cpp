#include "platform/HugePages.h"

namespace quirn {

// Windows gives large pages only to processes holding a privilege that
// ordinary users lack: the hint has nothing to ask for.
void AdviseHugePages(void*, std::size_t) {}

// Pages stay until the block is freed: the working set is not trimmed page
// by page here.
void ReleasePages(void*, std::size_t) {}

// The heap gives blocks of half a MiB and more their own virtual memory,
// which goes back to the system when they are freed.
void ReturnLargeBlocksOnFree() {}

}  // namespace quirn
