// The move-only owner of a system handle: releases its handle exactly once,
// with the function its Traits name (Traits::Close). Portable; the Windows
// handle families are in Handles_win.h.
#pragma once

#include <utility>

namespace quirn {

template <class Handle, class Traits>
class TOwnedHandle {
public:
    TOwnedHandle() = default;
    explicit TOwnedHandle(Handle handle) : FHandle(handle) {}
    ~TOwnedHandle() { reset(); }
    TOwnedHandle(TOwnedHandle&& other) noexcept : FHandle(other.release()) {}
    TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;

    Handle get() const { return FHandle; }
    explicit operator bool() const { return FHandle != Handle{}; }
    Handle release() { return std::exchange(FHandle, Handle{}); }
    void reset(Handle handle = Handle{}) {
        if (FHandle != Handle{}) Traits::Close(FHandle);
        FHandle = handle;
    }

private:
    Handle FHandle{};
};

}  // namespace quirn
