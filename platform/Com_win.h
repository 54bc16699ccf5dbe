// COM on Windows: the apartment of the calling thread, and one interface
// pointer that releases what it holds exactly once. Header-only, so that
// plug-in modules, which do not link the platform library, can use it too.
// Declare the apartment before the pointers of a scope, so that they are
// released before it ends.
#pragma once

#include <objbase.h>

#include <utility>

namespace quirn {

// COM on the calling thread in the model asked for. A thread that already
// has an apartment of the other model (a host's window thread, say) answers
// RPC_E_CHANGED_MODE: COM works there all the same, and that apartment is
// not ours to end, so only a successful start is balanced.
class TComApartment {
public:
    explicit TComApartment(DWORD model) : FResult(::CoInitializeEx(nullptr, model)) {}
    ~TComApartment() {
        if (SUCCEEDED(FResult)) ::CoUninitialize();
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

    bool Usable() const { return SUCCEEDED(FResult) || FResult == RPC_E_CHANGED_MODE; }

private:
    HRESULT FResult;
};

// One COM interface pointer, released once: when it is reset, receives a new
// pointer, or ends.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    ~TComPtr() { Reset(); }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;

    T* operator->() const { return FPointer; }
    T* Get() const { return FPointer; }
    explicit operator bool() const { return FPointer != nullptr; }
    // The address to receive a new pointer; the old one is released first.
    T** Receive() {
        Reset();
        return &FPointer;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
    void Reset() {
        if (FPointer) FPointer->Release();
        FPointer = nullptr;
    }

private:
    T* FPointer = nullptr;
};

}  // namespace quirn
