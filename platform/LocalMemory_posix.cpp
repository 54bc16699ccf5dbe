#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/LocalMemory.h"

// The portable movable-memory allocator. A handle is the address of its
// block (blocks never move), so a plug-in that allocates with LMEM_FIXED and
// writes through the handle works as it does on Windows. Every live block is
// in a table; calls with a handle not in it are refused and counted.

namespace {

struct TBlock {
    std::size_t Size = 0;
    bool Movable = false;
    unsigned Locks = 0;
};

struct THeap {
    std::mutex Lock;
    std::unordered_map<void*, TBlock> Blocks;
    std::size_t InvalidCalls = 0;
};

// Made on first use: plug-ins may allocate from their own initialisers.
THeap& Heap() {
    static THeap* heap = new THeap;  // never destroyed: blocks may outlive static destruction
    return *heap;
}

TBlock* Find(THeap& heap, void* handle) {
    const auto it = heap.Blocks.find(handle);
    if (it != heap.Blocks.end()) return &it->second;
    ++heap.InvalidCalls;
    return nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HLOCAL LocalAlloc(unsigned flags, std::size_t bytes) {
    // One byte at least, so that every handle is a distinct address.
    void* block = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!block) return nullptr;
    THeap& heap = Heap();
    std::lock_guard guard(heap.Lock);
    heap.Blocks[block] = TBlock{bytes, (flags & LMEM_MOVEABLE) != 0, 0};
    return block;
}

__attribute__((visibility("default"))) void* LocalLock(HLOCAL memory) {
    if (!memory) return nullptr;
    THeap& heap = Heap();
    std::lock_guard guard(heap.Lock);
    TBlock* block = Find(heap, memory);
    if (!block) return nullptr;
    if (!block->Movable) return memory;
    // A movable block of no bytes is a discarded one: it cannot be locked.
    if (block->Size == 0) return nullptr;
    ++block->Locks;
    return memory;
}

__attribute__((visibility("default"))) int LocalUnlock(HLOCAL memory) {
    if (!memory) return 0;
    THeap& heap = Heap();
    std::lock_guard guard(heap.Lock);
    TBlock* block = Find(heap, memory);
    if (!block || block->Locks == 0) return 0;
    return --block->Locks != 0;
}

__attribute__((visibility("default"))) HLOCAL LocalFree(HLOCAL memory) {
    if (!memory) return nullptr;
    THeap& heap = Heap();
    std::lock_guard guard(heap.Lock);
    if (!Find(heap, memory)) return memory;
    heap.Blocks.erase(memory);
    std::free(memory);
    return nullptr;
}

__attribute__((visibility("default"))) std::size_t LocalSize(HLOCAL memory) {
    if (!memory) return 0;
    THeap& heap = Heap();
    std::lock_guard guard(heap.Lock);
    const TBlock* block = Find(heap, memory);
    return block ? block->Size : 0;
}

}  // extern "C"

namespace quirn {

void* LocalLock(HLOCAL memory) { return ::LocalLock(memory); }

bool LocalUnlock(HLOCAL memory) { return ::LocalUnlock(memory) != 0; }

HLOCAL LocalFree(HLOCAL memory) { return ::LocalFree(memory); }

std::size_t LocalSize(HLOCAL memory) { return ::LocalSize(memory); }

HLOCAL LocalAllocMovable(std::size_t bytes) { return ::LocalAlloc(LHND, bytes); }

std::size_t LocalBlockCount() {
    THeap& heap = Heap();
    std::lock_guard guard(heap.Lock);
    return heap.Blocks.size();
}

std::size_t LocalInvalidHandleCount() {
    THeap& heap = Heap();
    std::lock_guard guard(heap.Lock);
    return heap.InvalidCalls;
}

}  // namespace quirn
