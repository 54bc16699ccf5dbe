// The full-size view: a resizable window of its own, beside the main window,
// that shows one picture at a zoom (100 % when it opens: one screen pixel
// per picture pixel, whatever the screen's DPI) with scroll bars. Ctrl +
// wheel and Ctrl + "+", "-", "0" zoom; above 100 % each picture pixel is a
// square of screen pixels (nearest neighbour). A picture given with a key
// colour is an extraction: its pixels of that colour are drawn as a grey and
// white checkerboard, as the saved PNG looks where it is transparent.
// Escape closes the window; its context menu is Menu.
#pragma once

#include <optional>
#include <string>

#include "imaging/Bitmap.h"
#include "ui/Forms.h"
#include "ui/Menus.h"

namespace quirn {

class TPictureView : public TForm {
public:
    explicit TPictureView(TComponent* owner);

    // Shows a copy of picture, titled "name - width × height".
    void SetPicture(const TBitmap& picture, const std::string& name, std::optional<TColor> key);
    const TBitmap& Picture() const { return FPicture; }
    std::optional<TColor> Key() const { return FKey; }

    // Percent; the steps of ZoomIn and ZoomOut are ZoomSteps.
    int Zoom() const { return FZoom; }
    void SetZoom(int percent);
    void ZoomIn();
    void ZoomOut();
    static const int ZoomSteps[];

    // The scroll position: the picture's zoomed pixel at the client's top-left.
    int ScrollX() const { return FScrollX; }
    int ScrollY() const { return FScrollY; }

    TPopupMenu& Menu;
    const char* ClassName() const override { return "TPictureView"; }

protected:
    void WndProc(TMessage& message) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void Resize() override;
    void WindowCreated() override;

private:
    void Paint(HDC dc);
    void PaintPicture(HDC dc, int width, int height);
    int ZoomedWidth() const;
    int ZoomedHeight() const;
    void ScrollTo(int x, int y);
    void UpdateScrollBars();
    void ScrollMessage(int bar, int code);
    void Wheel(int delta, TShiftState shift);
    TBitmap FPicture;
    TBitmap FShown;  // FPicture with the key colour as a checkerboard
    std::optional<TColor> FKey;
    int FZoom = 100;
    int FScrollX = 0;
    int FScrollY = 0;
};

}  // namespace quirn
