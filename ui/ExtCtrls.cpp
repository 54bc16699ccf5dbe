/*
 * Paints three graphic controls onto the device context their parent passes in. TImage draws its
 * picture's graphic, TShape fills its whole rectangle with its brush colour, and TSpeedButton
 * draws a push-button frame that is sunk while FDown is set. Setters invalidate the control so the
 * next paint shows the change.
 */
#include "ui/ExtCtrls.h"

#include "platform/Handles_win.h"

namespace quirn {

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {}

void TImage::SetPicture(const TGraphic* graphic) {
    FPicture.SetGraphic(graphic);
    Invalidate();
}

void TImage::Paint(HDC dc) {
    TGraphic* graphic = FPicture.Graphic();
    // No graphic, or an empty one, leaves the area unpainted.
    if (!graphic || graphic->GetEmpty()) return;
    TDCCanvas canvas(dc);
    // With Stretch the graphic fills the control; without it the graphic is drawn at its own size
    // from the top-left corner.
    const TRect rect =
        Stretch ? TRect{0, 0, Width(), Height()} : TRect{0, 0, graphic->GetWidth(), graphic->GetHeight()};
    graphic->Draw(canvas, rect);
}

TShape::TShape(TComponent* owner) : TGraphicControl(owner) {}

void TShape::SetBrushColor(TColor color) {
    FBrushColor = color;
    Invalidate();
}

void TShape::Paint(HDC dc) {
    TGdiBrush brush(::CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(FBrushColor))));
    // Declared after the brush, so it is destroyed first. The outline uses the DC's current pen.
    TSelectObject select(dc, brush.get());
    ::Rectangle(dc, 0, 0, Width(), Height());
}

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {}

void TSpeedButton::Paint(HDC dc) {
    RECT r{0, 0, Width(), Height()};
    ::DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (FDown ? DFCS_PUSHED : 0));
}

void TSpeedButton::MouseDown(int x, int y) {
    TGraphicControl::MouseDown(x, y);
    FDown = true;
    Repaint();
}

void TSpeedButton::MouseUp(int x, int y) {
    // The face is drawn raised again before the base handler runs.
    FDown = false;
    Repaint();
    TGraphicControl::MouseUp(x, y);
}

}  // namespace quirn
