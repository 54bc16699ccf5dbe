// Owners of Win32 handles (Windows only), one per handle family, and the
// scope types for paired calls: a paint, a saved device-context state, an
// object selected into a device context, a locked memory object, the open
// clipboard, a window's device context. Each undoes its call exactly once,
// also when an exception leaves the scope.
#pragma once

#include <windows.h>

#include <utility>

#include "platform/OwnedHandle.h"

namespace quirn {

struct TGdiObjectTraits {
    static void Close(HGDIOBJ h) { ::DeleteObject(h); }
};
struct TWindowTraits {
    static void Close(HWND h) { ::DestroyWindow(h); }
};
struct TGlobalTraits {
    static void Close(HGLOBAL h) { ::GlobalFree(h); }
};
struct TFileTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct TFindTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::FindClose(h); }
};

using TGdiBitmap = TOwnedHandle<HBITMAP, TGdiObjectTraits>;
using TGdiFont = TOwnedHandle<HFONT, TGdiObjectTraits>;
using TGdiBrush = TOwnedHandle<HBRUSH, TGdiObjectTraits>;
using TGdiPen = TOwnedHandle<HPEN, TGdiObjectTraits>;
using TWindowHandle = TOwnedHandle<HWND, TWindowTraits>;
using TGlobalHandle = TOwnedHandle<HGLOBAL, TGlobalTraits>;
using TFileHandle = TOwnedHandle<HANDLE, TFileTraits>;
using TFindHandle = TOwnedHandle<HANDLE, TFindTraits>;

// Selects an object into a device context for the life of the scope, then
// selects back the object it replaced.
class TSelectObject {
public:
    TSelectObject(HDC dc, HGDIOBJ object) : FDC(dc), FOld(dc && object ? ::SelectObject(dc, object) : nullptr) {}
    ~TSelectObject() {
        if (FDC && FOld) ::SelectObject(FDC, FOld);
    }
    TSelectObject(const TSelectObject&) = delete;
    TSelectObject& operator=(const TSelectObject&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// Saves a device context's state (clipping, origin, selected objects,
// colours) and restores it at the end of the scope.
class TSaveDC {
public:
    explicit TSaveDC(HDC dc) : FDC(dc), FSaved(dc ? ::SaveDC(dc) : 0) {}
    ~TSaveDC() {
        if (FSaved) ::RestoreDC(FDC, FSaved);
    }
    TSaveDC(const TSaveDC&) = delete;
    TSaveDC& operator=(const TSaveDC&) = delete;

private:
    HDC FDC;
    int FSaved;
};

// A WM_PAINT's BeginPaint, ended with EndPaint at the end of the scope.
class TPaintScope {
public:
    explicit TPaintScope(HWND window) : FWindow(window), FDC(::BeginPaint(window, &FPaint)) {}
    ~TPaintScope() { ::EndPaint(FWindow, &FPaint); }
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;
    HDC get() const { return FDC; }

private:
    HWND FWindow;
    PAINTSTRUCT FPaint{};
    HDC FDC;
};

// The address of a global memory object, locked for the life of the scope.
class TGlobalLock {
public:
    explicit TGlobalLock(HGLOBAL memory) : FMemory(memory), FAddress(memory ? ::GlobalLock(memory) : nullptr) {}
    ~TGlobalLock() {
        if (FAddress) ::GlobalUnlock(FMemory);
    }
    TGlobalLock(const TGlobalLock&) = delete;
    TGlobalLock& operator=(const TGlobalLock&) = delete;
    void* get() const { return FAddress; }

private:
    HGLOBAL FMemory;
    void* FAddress;
};

// The clipboard, opened for the life of the scope when it can be.
class TClipboardScope {
public:
    explicit TClipboardScope(HWND owner) : FOpen(::OpenClipboard(owner) != FALSE) {}
    ~TClipboardScope() {
        if (FOpen) ::CloseClipboard();
    }
    TClipboardScope(const TClipboardScope&) = delete;
    TClipboardScope& operator=(const TClipboardScope&) = delete;
    explicit operator bool() const { return FOpen; }

private:
    bool FOpen;
};

// A window's device context from GetDC (the screen's for a null window),
// owned: released with ReleaseDC exactly once.
class TWindowDC {
public:
    explicit TWindowDC(HWND window) : FWindow(window), FDC(::GetDC(window)) {}
    ~TWindowDC() { Release(); }
    TWindowDC(TWindowDC&& other) noexcept : FWindow(other.FWindow), FDC(std::exchange(other.FDC, nullptr)) {}
    TWindowDC& operator=(TWindowDC&& other) noexcept {
        if (this != &other) {
            Release();
            FWindow = other.FWindow;
            FDC = std::exchange(other.FDC, nullptr);
        }
        return *this;
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC get() const { return FDC; }

private:
    void Release() {
        if (FDC) ::ReleaseDC(FWindow, std::exchange(FDC, nullptr));
    }
    HWND FWindow;
    HDC FDC;
};

}  // namespace quirn
