// Graphic controls: an image that shows a picture, a shape with a fill
// colour, and a speed button.
#pragma once

#include "ui/Controls.h"

namespace quirn {

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);
    TPicture& Picture() { return FPicture; }
    // Gives the image a copy of graphic (null empties it) and repaints.
    void SetPicture(const TGraphic* graphic);
    bool Stretch = false;
    void Paint(HDC dc) override;
    const char* ClassName() const override { return "TImage"; }

private:
    TPicture FPicture;
};

class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* owner);
    TColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(TColor color);
    void Paint(HDC dc) override;
    const char* ClassName() const override { return "TShape"; }

private:
    TColor FBrushColor = clWhite;
};

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* owner);
    // Paints the face: raised, or sunk while the mouse holds it down.
    void Paint(HDC dc) override;
    const char* ClassName() const override { return "TSpeedButton"; }

protected:
    void MouseDown(int x, int y) override;
    void MouseUp(int x, int y) override;
    bool FDown = false;
};

}  // namespace quirn
