// Owners of Win32 handles (Windows only), one per handle family, and the
// scope types for paired calls.
#pragma once

#include <windows.h>

#include "platform/OwnedHandle.h"

namespace quirn {

struct TGdiObjectTraits {
    static void Close(HGDIOBJ h) { ::DeleteObject(h); }
};
struct TMemoryDCTraits {
    static void Close(HDC h) { ::DeleteDC(h); }
};
struct TModuleTraits {
    static void Close(HMODULE h) { ::FreeLibrary(h); }
};
struct TWindowTraits {
    static void Close(HWND h) { ::DestroyWindow(h); }
};
struct TLocalTraits {
    static void Close(HLOCAL h) { ::LocalFree(h); }
};
struct TGlobalTraits {
    static void Close(HGLOBAL h) { ::GlobalFree(h); }
};

using TGdiBitmap = TOwnedHandle<HBITMAP, TGdiObjectTraits>;
using TGdiPalette = TOwnedHandle<HPALETTE, TGdiObjectTraits>;
using TGdiFont = TOwnedHandle<HFONT, TGdiObjectTraits>;
using TGdiBrush = TOwnedHandle<HBRUSH, TGdiObjectTraits>;
using TMemoryDC = TOwnedHandle<HDC, TMemoryDCTraits>;
using TModuleHandle = TOwnedHandle<HMODULE, TModuleTraits>;
using TWindowHandle = TOwnedHandle<HWND, TWindowTraits>;
using TLocalHandle = TOwnedHandle<HLOCAL, TLocalTraits>;
using TGlobalHandle = TOwnedHandle<HGLOBAL, TGlobalTraits>;

// Selects an object into a device context for the life of the scope.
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

// A window's device context from GetDC, released at the end of the scope.
class TWindowDC {
public:
    explicit TWindowDC(HWND window) : FWindow(window), FDC(::GetDC(window)) {}
    ~TWindowDC() {
        if (FDC) ::ReleaseDC(FWindow, FDC);
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC get() const { return FDC; }

private:
    HWND FWindow;
    HDC FDC;
};

}  // namespace quirn
