// Movable memory handles as plug-ins hand them over: a block allocated by a
// plug-in and locked, unlocked and freed by the host.
//
// On Windows these are the system's local memory handles (kernel32).
// Elsewhere the same C functions (LocalAlloc, LocalLock, LocalUnlock,
// LocalFree, LocalSize) are implemented here and exported from the host
// program itself (the spi library asks the linker to export them), so a
// plug-in shared object that calls them binds to the host's heap when it is
// loaded: plug-in and host allocate and free through one allocator, as the
// interface requires, without a library that has to be shipped beside them.
// That allocator only hands out blocks it knows: a handle it did not make is
// refused (null, 0 or false) instead of being followed.
#pragma once

#include <cstddef>
#include <utility>

namespace quirn {

using HLOCAL = void*;

// The address of the block, or null for a null, unknown or empty handle.
void* LocalLock(HLOCAL memory);
// False when the handle was not locked.
bool LocalUnlock(HLOCAL memory);
// Null on success; the handle itself when it could not be freed.
HLOCAL LocalFree(HLOCAL memory);
// The block's size in bytes; 0 for a null or unknown handle.
std::size_t LocalSize(HLOCAL memory);
// A new zero-filled movable block, or null.
HLOCAL LocalAllocMovable(std::size_t bytes);

#ifndef _WIN32
// Bookkeeping of the portable allocator, for leak and double-free checks:
// the blocks alive now, and the calls so far that named a handle the
// allocator did not know (a second free, a foreign pointer).
std::size_t LocalBlockCount();
std::size_t LocalInvalidHandleCount();
#endif

// One handle, owned: Lock/Unlock/Free in the order the owner needs; the
// destructor unlocks (when locked) and frees what is left.
class TLocalBlock {
public:
    TLocalBlock() = default;
    explicit TLocalBlock(HLOCAL handle) : FHandle(handle) {}
    ~TLocalBlock() {
        Unlock();
        Free();
    }
    TLocalBlock(TLocalBlock&& other) noexcept
        : FHandle(std::exchange(other.FHandle, nullptr)),
          FAddress(std::exchange(other.FAddress, nullptr)) {}
    TLocalBlock& operator=(TLocalBlock&& other) noexcept {
        if (this != &other) {
            Unlock();
            Free();
            FHandle = std::exchange(other.FHandle, nullptr);
            FAddress = std::exchange(other.FAddress, nullptr);
        }
        return *this;
    }
    TLocalBlock(const TLocalBlock&) = delete;
    TLocalBlock& operator=(const TLocalBlock&) = delete;

    HLOCAL Handle() const { return FHandle; }
    // The block's address (null when it cannot be reached); stays locked
    // until Unlock.
    void* Lock();
    void* Address() const { return FAddress; }
    std::size_t Size() const { return FHandle ? LocalSize(FHandle) : 0; }
    void Unlock();
    void Free();
    // Unlocks the block and lets go of it without freeing it.
    HLOCAL Release() {
        Unlock();
        return std::exchange(FHandle, nullptr);
    }

private:
    HLOCAL FHandle = nullptr;
    void* FAddress = nullptr;
};

}  // namespace quirn

#ifndef _WIN32
// The C interface a plug-in shared object calls, with the names, flags and
// meaning of the Windows functions.
extern "C" {
typedef void* HLOCAL;
HLOCAL LocalAlloc(unsigned flags, std::size_t bytes);
void* LocalLock(HLOCAL memory);
int LocalUnlock(HLOCAL memory);
HLOCAL LocalFree(HLOCAL memory);
std::size_t LocalSize(HLOCAL memory);
}
#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#endif
