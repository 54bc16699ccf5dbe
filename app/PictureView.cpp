/*
 * Shows one picture in a resizable window, zoomed and scrolled. SetPicture keeps a 24-bit copy
 * and, when given a key colour, a shown copy in which key pixels become a checkerboard. The zoom
 * runs from 10 % to 1600 %, and the scroll offsets are in zoomed pixels; both drive the scroll
 * bars and the painting. Wheel, key and scroll-bar input all end in ScrollTo or SetZoom, which
 * clamp and repaint. Painting draws only the visible source rectangle, into an off-screen bitmap
 * first.
 */
#include "app/PictureView.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "imaging/GdiHandles.h"
#include "platform/Handles_win.h"

namespace quirn {

namespace {

constexpr int kCheckerSize = 8;
constexpr TColor kCheckerLight = 0xFFFFFF;
constexpr TColor kCheckerDark = 0xCCCCCC;
constexpr int kLineStep = 48;  // pixels per arrow key or wheel notch

// picture with every pixel of the key colour replaced by the checkerboard.
void Checkerboard(const TBitmap& picture, TColor key, TBitmap& shown) {
    shown.Assign(picture);
    shown.SetTransparent(false);
    const auto k = static_cast<std::uint32_t>(key);
    const std::uint8_t r = k & 0xFF, g = (k >> 8) & 0xFF, b = (k >> 16) & 0xFF;
    for (int y = 0; y < shown.Height(); ++y) {
        std::uint8_t* p = shown.ScanLine(y);
        for (int x = 0; x < shown.Width(); ++x, p += 3) {
            if (p[0] != b || p[1] != g || p[2] != r) continue;
            const bool dark = ((x / kCheckerSize) + (y / kCheckerSize)) % 2 != 0;
            // Only the low byte is used, so every channel gets the same grey.
            const std::uint8_t v = dark ? kCheckerDark & 0xFF : kCheckerLight & 0xFF;
            p[0] = p[1] = p[2] = v;
        }
    }
}

}  // namespace

const int TPictureView::ZoomSteps[] = {10, 25, 50, 75, 100, 150, 200, 300, 400, 600, 800, 1600};

TPictureView::TPictureView(TComponent* owner) : TForm(owner), Menu(Make<TPopupMenu>()) {
    SetBorderStyle(TFormBorderStyle::bsSizeable);
    SetColor(clAppWorkSpace);
    SetClientSize(480, 360);
    PopupMenu = &Menu;
}

void TPictureView::SetPicture(const TBitmap& picture, const std::string& name, std::optional<TColor> key) {
    FPicture.Assign(picture);
    // Forced to 24 bits because Checkerboard and PaintPicture step 3 bytes per pixel and draw a
    // 24-bit DIB.
    FPicture.SetPixelFormat(TPixelFormat::pf24bit);
    FKey = key;
    if (key) Checkerboard(FPicture, ColorToRGB(*key), FShown);
    else FShown.Assign(FPicture);
    SetCaption(name + " - " + std::to_string(FPicture.Width()) + " × " + std::to_string(FPicture.Height()));
    UpdateScrollBars();
    Invalidate();
}

// The product is taken in 64 bits before dividing by 100; for example, 640 pixels at 150 % gives
// 960.
int TPictureView::ZoomedWidth() const { return static_cast<int>(std::int64_t{FPicture.Width()} * FZoom / 100); }
int TPictureView::ZoomedHeight() const { return static_cast<int>(std::int64_t{FPicture.Height()} * FZoom / 100); }

void TPictureView::SetZoom(int percent) {
    // Out-of-range percents are clamped. The centre is kept in picture pixels divided by 100. With
    // a client 400 wide, scroll 0 and zoom 100, the centre is 200 / 100 = 2; at 200 % the new
    // scroll is 2 × 200 − 200 = 200. UpdateScrollBars then clamps that value through ScrollTo.
    percent = std::clamp(percent, ZoomSteps[0], *std::prev(std::end(ZoomSteps)));
    if (percent == FZoom) return;
    // The picture point at the middle of the client stays there.
    const int cw = ClientWidth(), ch = ClientHeight();
    const double cx = (FScrollX + cw / 2.0) / FZoom, cy = (FScrollY + ch / 2.0) / FZoom;
    FZoom = percent;
    FScrollX = static_cast<int>(std::lround(cx * FZoom - cw / 2.0));
    FScrollY = static_cast<int>(std::lround(cy * FZoom - ch / 2.0));
    UpdateScrollBars();
    Invalidate();
}

void TPictureView::ZoomIn() {
    // Moves to the next larger step; at 1600 % nothing happens.
    for (int step : ZoomSteps)
        if (step > FZoom) return SetZoom(step);
}

void TPictureView::ZoomOut() {
    // Moves to the next smaller step; at 10 % nothing happens.
    for (auto it = std::rbegin(ZoomSteps); it != std::rend(ZoomSteps); ++it)
        if (*it < FZoom) return SetZoom(*it);
}

void TPictureView::ScrollTo(int x, int y) {
    // Each offset stays between 0 and the zoomed size minus the client size. A picture smaller
    // than the client always scrolls to 0. Before the window handle exists, only the offsets are
    // stored.
    FScrollX = std::clamp(x, 0, std::max(0, ZoomedWidth() - ClientWidth()));
    FScrollY = std::clamp(y, 0, std::max(0, ZoomedHeight() - ClientHeight()));
    if (!HandleAllocated()) return;
    ::SetScrollPos(Handle(), SB_HORZ, FScrollX, TRUE);
    ::SetScrollPos(Handle(), SB_VERT, FScrollY, TRUE);
    Invalidate();
}

void TPictureView::UpdateScrollBars() {
    if (!HandleAllocated()) return;
    // Showing or hiding a bar changes the client size, which comes back here
    // through Resize; two rounds settle both bars.
    for (int round = 0; round < 2; ++round) {
        // A range of 0 to zoomed size − 1, with the client size as the page, lets the bar's
        // position run exactly over ScrollTo's range.
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
        info.nMax = std::max(0, ZoomedWidth() - 1);
        info.nPage = static_cast<UINT>(ClientWidth());
        ::SetScrollInfo(Handle(), SB_HORZ, &info, TRUE);
        info.nMax = std::max(0, ZoomedHeight() - 1);
        info.nPage = static_cast<UINT>(ClientHeight());
        ::SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
    }
    ScrollTo(FScrollX, FScrollY);
}

void TPictureView::Resize() { UpdateScrollBars(); }

void TPictureView::WindowCreated() {
    TForm::WindowCreated();
    UpdateScrollBars();
}

// A line moves 48 pixels and a page moves one client size. Dragging uses nTrackPos, and other
// codes, such as the end of a scroll, are ignored.
void TPictureView::ScrollMessage(int bar, int code) {
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    ::GetScrollInfo(Handle(), bar, &info);
    int pos = info.nPos;
    switch (code) {
        case SB_LINEUP: pos -= kLineStep; break;
        case SB_LINEDOWN: pos += kLineStep; break;
        case SB_PAGEUP: pos -= static_cast<int>(info.nPage); break;
        case SB_PAGEDOWN: pos += static_cast<int>(info.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = info.nTrackPos; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = info.nMax; break;
        default: return;
    }
    if (bar == SB_HORZ) ScrollTo(pos, FScrollY);
    else ScrollTo(FScrollX, pos);
}

void TPictureView::Wheel(int delta, TShiftState shift) {
    if (shift & ssCtrl) {
        if (delta > 0) ZoomIn();
        else if (delta < 0) ZoomOut();
        return;
    }
    // One notch (WHEEL_DELTA, 120) moves 48 pixels. Turning the wheel away gives a positive delta,
    // which scrolls up or left. Shift scrolls across and Ctrl zooms.
    const int step = -delta * kLineStep / WHEEL_DELTA;
    if (shift & ssShift) ScrollTo(FScrollX + step, FScrollY);
    else ScrollTo(FScrollX, FScrollY + step);
}

// Esc closes the view, and the arrows scroll. With Ctrl, plus, minus and 0 zoom in, zoom out and
// reset to 100 %. Each handled key is set to 0 so nothing else acts on it.
void TPictureView::KeyDown(WORD& key, TShiftState shift) {
    TForm::KeyDown(key, shift);
    const bool ctrl = (shift & ssCtrl) != 0;
    switch (key) {
        case VK_ESCAPE: Close(); break;
        case VK_ADD:
        case VK_OEM_PLUS:
            if (ctrl) ZoomIn();
            break;
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            if (ctrl) ZoomOut();
            break;
        case '0':
        case VK_NUMPAD0:
            if (ctrl) SetZoom(100);
            break;
        case VK_LEFT: ScrollTo(FScrollX - kLineStep, FScrollY); break;
        case VK_RIGHT: ScrollTo(FScrollX + kLineStep, FScrollY); break;
        case VK_UP: ScrollTo(FScrollX, FScrollY - kLineStep); break;
        case VK_DOWN: ScrollTo(FScrollX, FScrollY + kLineStep); break;
        default: return;
    }
    key = 0;
}

// The visible part of the picture, scaled: nearest neighbour from 100 % up,
// averaged below.
void TPictureView::PaintPicture(HDC dc, int width, int height) {
    if (FShown.Empty()) return;
    const double scale = FZoom / 100.0;
    // The source rectangle is rounded outward. At 200 % with scroll 100 and width 400: x0 = 50, x1
    // = ceil(500 / 2) = 250, capped at the picture's width, and left = 100 − 100 = 0. At 150 %
    // with scroll 100: x0 = 66 and left = −1, so a part pixel falls off the left edge.
    const int x0 = static_cast<int>(FScrollX / scale), y0 = static_cast<int>(FScrollY / scale);
    const int x1 = std::min(FShown.Width(), static_cast<int>(std::ceil((FScrollX + width) / scale)));
    const int y1 = std::min(FShown.Height(), static_cast<int>(std::ceil((FScrollY + height) / scale)));
    if (x1 <= x0 || y1 <= y0) return;
    const int left = static_cast<int>(std::lround(x0 * scale)) - FScrollX;
    const int top = static_cast<int>(std::lround(y0 * scale)) - FScrollY;
    const int right = static_cast<int>(std::lround(x1 * scale)) - FScrollX;
    const int bottom = static_cast<int>(std::lround(y1 * scale)) - FScrollY;
    // A positive height makes this a bottom-up DIB, which is why the source y passed below is
    // Height − y1.
    BITMAPINFOHEADER header{sizeof header, FShown.Width(), FShown.Height(), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    ::SetStretchBltMode(dc, FZoom >= 100 ? COLORONCOLOR : HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    // Source rows count from the bottom in a bottom-up DIB.
    ::StretchDIBits(dc, left, top, right - left, bottom - top, x0, FShown.Height() - y1, x1 - x0, y1 - y0,
                    FShown.Bits(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, SRCCOPY);
}

// Drawn off screen first, so that scrolling and zooming do not flicker.
void TPictureView::Paint(HDC dc) {
    const int width = ClientWidth(), height = ClientHeight();
    if (width <= 0 || height <= 0) return;
    // The wrappers release the memory DC, the bitmap and the selection when this scope ends.
    TMemoryDC memory(::CreateCompatibleDC(dc));
    TGdiBitmap buffer(::CreateCompatibleBitmap(dc, width, height));
    TSelectObject select(memory.get(), buffer.get());
    const RECT all{0, 0, width, height};
    TGdiBrush back(::CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color()))));
    ::FillRect(memory.get(), &all, back.get());
    PaintPicture(memory.get(), width, height);
    ::BitBlt(dc, 0, 0, width, height, memory.get(), 0, 0, SRCCOPY);
}

void TPictureView::WndProc(TMessage& message) {
    switch (message.Msg) {
        // Returning 1 without erasing avoids a flash, since Paint fills the whole client area
        // itself.
        case WM_ERASEBKGND: message.Result = 1; return;
        case WM_PAINT: {
            TPaintScope paint(Handle());
            Paint(paint.get());
            return;
        }
        // Paints into the device context that the sender supplies.
        case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(message.WParam)); return;
        case WM_HSCROLL: ScrollMessage(SB_HORZ, LOWORD(message.WParam)); return;
        case WM_VSCROLL: ScrollMessage(SB_VERT, LOWORD(message.WParam)); return;
        case WM_MOUSEWHEEL: {
            const WORD keys = GET_KEYSTATE_WPARAM(message.WParam);
            Wheel(GET_WHEEL_DELTA_WPARAM(message.WParam),
                  ((keys & MK_CONTROL) ? ssCtrl : 0u) | ((keys & MK_SHIFT) ? ssShift : 0u));
            return;
        }
        // DLGC_WANTALLKEYS makes the arrows and Esc reach KeyDown instead of being used for dialog
        // navigation.
        case WM_GETDLGCODE: message.Result = DLGC_WANTALLKEYS; return;
        default: break;
    }
    TForm::WndProc(message);
}

}  // namespace quirn
