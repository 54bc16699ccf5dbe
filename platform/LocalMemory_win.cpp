/*
 * On Windows the quirn calls forward to kernel32's local memory functions, answering a null handle
 * with null, 0 or false without any system call.
 */
#include <windows.h>

#include "platform/LocalMemory.h"

namespace quirn {

void* LocalLock(HLOCAL memory) { return memory ? ::LocalLock(memory) : nullptr; }

bool LocalUnlock(HLOCAL memory) { return memory && ::LocalUnlock(memory); }

HLOCAL LocalFree(HLOCAL memory) { return memory ? ::LocalFree(memory) : nullptr; }

std::size_t LocalSize(HLOCAL memory) { return memory ? ::LocalSize(memory) : 0; }

HLOCAL LocalAllocMovable(std::size_t bytes) { return ::LocalAlloc(LHND, bytes); }

}  // namespace quirn
