// What the window tests of the full-size view and the clipboard share: a
// picture whose every pixel differs from its neighbours, the pixels a window
// shows (read back with PrintWindow), and input posted to the main window.
#pragma once

#include <windows.h>

#include <vector>

#include "components/GuiFixture.h"
#include "imaging/Bitmap.h"
#include "ui/Controls.h"

namespace quirn::test {

// width x height, 24 bits, pixel (x, y) = red x * 7, green y * 11, blue x + y.
inline void PatternBitmap(TBitmap& b, int width, int height) {
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.SetPixel(x, y, static_cast<TColor>(RGB((x * 7) & 0xFF, (y * 11) & 0xFF, (x + y) & 0xFF)));
}

// The client area of a window as $00BBGGRR values, row by row from the top.
struct TClientPixels {
    int Width = 0, Height = 0;
    std::vector<COLORREF> Pixels;
    COLORREF At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

inline TClientPixels ReadClient(HWND window) {
    RECT client;
    ::GetClientRect(window, &client);
    TClientPixels out{client.right, client.bottom, {}};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), out.Width, -out.Height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP section = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(dc, section);
    ::PrintWindow(window, dc, PW_CLIENTONLY);
    ::GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < out.Width * out.Height; ++i) {
        const std::uint32_t v = p[i];
        out.Pixels.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    }
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(section);
    ::ReleaseDC(nullptr, screen);
    return out;
}

// A double click of the left button at the middle of a control, as the mouse
// brings it to the window under it.
inline void DoubleClick(TControl& control) {
    HWND parent = control.Parent()->Handle();
    const LPARAM at = MAKELPARAM(control.Left() + control.Width() / 2, control.Top() + control.Height() / 2);
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        ::PostMessageW(parent, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
    Pump();
}

// The context menu key's message, as a right click over the control sends it.
// A window without a parent (a form) gets it itself.
inline void RightClick(TControl& control) {
    const bool top = !control.Parent();
    HWND window = top ? dynamic_cast<TWinControl&>(control).Handle() : control.Parent()->Handle();
    POINT p{top ? 5 : control.Left() + 5, top ? 5 : control.Top() + 5};
    ::ClientToScreen(window, &p);
    ::SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), MAKELPARAM(p.x, p.y));
}

}  // namespace quirn::test
