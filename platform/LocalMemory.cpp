/*
 * A TLocalBlock holds at most one lock: FAddress is set only while that lock is held.
 */
#include "platform/LocalMemory.h"

namespace quirn {

void* TLocalBlock::Lock() {
    if (FHandle && !FAddress) FAddress = LocalLock(FHandle);
    return FAddress;
}

void TLocalBlock::Unlock() {
    if (FAddress) LocalUnlock(FHandle);
    FAddress = nullptr;
}

void TLocalBlock::Free() {
    if (FHandle) LocalFree(FHandle);
    FHandle = nullptr;
}

}  // namespace quirn
