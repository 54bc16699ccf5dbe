// A block of memory that this program shares with a child process it
// started (ChildProcess.h): a section without a name (Windows: a file
// mapping backed by the paging file; elsewhere a memfd), so that no other
// process can open it. The program makes it and hands it to its child over
// their channel (TChannel::SendSection); the child maps the same pages
// (TChannel::ReceiveSection). Its size is fixed when it is made (elsewhere
// sealed against shrinking and growing), so the child can change the bytes
// but never make the program's reads run past the end of its view; the
// program therefore never maps a section that a child made.
//
// The whole section is mapped for reading and writing for the life of the
// object, whose destructor unmaps it and closes the handle, in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/OwnedHandle.h"

namespace quirn {

// A section handle, or a file descriptor, as a number.
struct TSectionHandleTraits {
    static std::intptr_t Empty() { return -1; }
    static void Close(std::intptr_t section);
};
using TSectionHandle = TOwnedHandle<std::intptr_t, TSectionHandleTraits>;

class TSharedSection {
public:
    TSharedSection() = default;
    // A new section of size bytes (at least 1), zero-filled. Raises
    // EOutOfMemory when the system cannot make or map it.
    static TSharedSection Create(std::size_t size);
    // Takes over handle, a section that the program sent, and maps its
    // first size bytes; empty (the handle closed) when it is not a section
    // or not that large.
    static TSharedSection Adopt(std::intptr_t handle, std::size_t size);

    ~TSharedSection() { Unmap(); }
    TSharedSection(TSharedSection&& other) noexcept
        : FHandle(std::move(other.FHandle)),
          FData(std::exchange(other.FData, nullptr)),
          FSize(std::exchange(other.FSize, 0)) {}
    TSharedSection& operator=(TSharedSection&& other) noexcept {
        if (this != &other) {
            Unmap();
            FHandle = std::move(other.FHandle);
            FData = std::exchange(other.FData, nullptr);
            FSize = std::exchange(other.FSize, 0);
        }
        return *this;
    }
    TSharedSection(const TSharedSection&) = delete;
    TSharedSection& operator=(const TSharedSection&) = delete;

    std::uint8_t* Data() const { return FData; }
    std::size_t Size() const { return FSize; }
    std::intptr_t Handle() const { return FHandle.get(); }
    explicit operator bool() const { return FData != nullptr; }

private:
    void Unmap();

    TSectionHandle FHandle;
    std::uint8_t* FData = nullptr;
    std::size_t FSize = 0;
};

}  // namespace quirn
