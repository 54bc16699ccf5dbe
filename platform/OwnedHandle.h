// The move-only owner of a system handle: releases its handle exactly once,
// with the function its Traits name (Traits::Close). A family whose "no
// handle" value is not the zero value (a file handle's INVALID_HANDLE_VALUE)
// names it with Traits::Empty(). Portable and header-only, so a plug-in may
// use it too; the C streams' owner is here, the Windows handle families
// (files among them) are in Handles_win.h.
#pragma once

#include <cstdio>
#include <utility>

namespace quirn {

template <class Handle, class Traits>
class TOwnedHandle {
public:
    static Handle Empty() {
        if constexpr (requires { Traits::Empty(); }) return Traits::Empty();
        else return Handle{};
    }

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
    explicit operator bool() const { return FHandle != Empty(); }
    Handle release() { return std::exchange(FHandle, Empty()); }
    // The old handle stays in place while it is closed: closing a window
    // sends messages whose handlers still ask their control for it.
    void reset(Handle handle = Empty()) {
        if (FHandle != Empty()) Traits::Close(FHandle);
        FHandle = handle;
    }

private:
    Handle FHandle = Empty();
};

// A C stream, closed with fclose.
struct TStdFileTraits {
    static void Close(std::FILE* file) { std::fclose(file); }
};
using TStdFile = TOwnedHandle<std::FILE*, TStdFileTraits>;

}  // namespace quirn
