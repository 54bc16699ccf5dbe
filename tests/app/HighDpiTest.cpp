// The main window laid out for the monitor's DPI: every place, size and the
// font scaled by DPI / 96, also when WM_DPICHANGED brings a new DPI.
#include <windows.h>

#include "WindowFixture.h"
#include "components/GuiFixture.h"

using namespace quirn;

namespace {

// A control with its expected bounds at 96 DPI, as left, top, right and bottom.
struct Layout {
    TControl* control;
    TRect at96;
};

std::vector<Layout> Described(TFQuirn& f) {
    return {{&f.SrcImage, {8, 48, 208, 198}},      {&f.DstImage, {224, 48, 424, 198}},
            {&f.ClipImage, {8, 208, 208, 358}},    {&f.CompButton, {256, 296, 328, 316}},
            {&f.ExitButton, {344, 336, 416, 356}}, {&f.Reverse, {224, 276, 425, 293}},
            {&f.Label2, {224, 208, 338, 220}}};
}

int FontHeight(TCustomForm& f) {
    LOGFONTW font{};
    ::GetObjectW(f.FontHandle(), sizeof font, &font);
    // A negative lfHeight is the character height in pixels: -12 at 96 DPI and -18 at 144.
    return font.lfHeight;
}

class HighDpi : public WindowFixture {};

TEST_F(HighDpi, At96TheFormIsAsDescribed) {
    ASSERT_EQ(TCustomForm::ScreenDpi(), 96);  // the test prefix's setting
    EXPECT_EQ(form->PixelsPerInch(), 96);
    for (const Layout& l : Described(*form)) {
        const TRect r = l.control->BoundsRect();
        EXPECT_EQ(std::tie(r.Left, r.Top, r.Right, r.Bottom),
                  std::tie(l.at96.Left, l.at96.Top, l.at96.Right, l.at96.Bottom))
            << l.control->Name();
    }
    form->HandleNeeded();
    EXPECT_EQ(form->ClientWidth(), 432);
    EXPECT_EQ(FontHeight(*form), -12);
    // 144 / 96 = 1.5, so client width 432 becomes 648, and the height becomes 552, which is 368 ×
    // 1.5.
    form->ScaleForDpi(144);
    EXPECT_EQ(form->ClientWidth(), 648);
    EXPECT_EQ(form->ClientHeight(), 552);
}

TEST_F(HighDpi, DpiChangedScalesEverythingByDpiOver96AndBack) {
    form->Show();
    ::ShowWindow(form->Handle(), SW_SHOW);
    RECT suggested{30, 40, 30 + 700, 40 + 600};
    ::SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(form->PixelsPerInch(), 144);
    for (const Layout& l : Described(*form)) {
        const TRect r = l.control->BoundsRect();
        // MulDiv(v, 3, 2) scales by 1.5 with rounding.
        EXPECT_EQ(r.Left, ::MulDiv(l.at96.Left, 3, 2)) << l.control->Name();
        EXPECT_EQ(r.Top, ::MulDiv(l.at96.Top, 3, 2)) << l.control->Name();
        EXPECT_EQ(r.Width(), ::MulDiv(l.at96.Width(), 3, 2)) << l.control->Name();
        EXPECT_EQ(r.Height(), ::MulDiv(l.at96.Height(), 3, 2)) << l.control->Name();
    }
    // The edit boxes keep the height their font gives: a larger one.
    EXPECT_GT(form->BGColor.Height(), 20);
    // Left 8 becomes 12, and width 201 × 1.5 = 301.5 rounds to 302.
    EXPECT_EQ(form->SrcPathName.Left(), 12);
    EXPECT_EQ(form->SrcPathName.Width(), 302);
    EXPECT_EQ(FontHeight(*form), -18);
    // The ellipsis buttons stay inside their boxes, at the right end.
    for (TEllipsesEdit* e : {&form->SrcPathName, &form->BGColor}) {
        TControl& button = *e->Controls(0);
        EXPECT_GT(button.Width(), 0);
        EXPECT_LE(button.Left() + button.Width(), e->Width());
        EXPECT_GT(button.Left(), e->Width() / 2);
    }
    RECT window;
    ::GetWindowRect(form->Handle(), &window);
    // The window moves to the suggested rectangle's top-left corner.
    EXPECT_EQ(window.left, 30);
    EXPECT_EQ(window.top, 40);
    // A window control takes the new font too.
    EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(form->CompButton.Handle(), WM_GETFONT, 0, 0)), form->FontHandle());

    ::SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    // Going back to 96 DPI must restore the exact bounds, with no drift left by the rounding at
    // 144.
    for (const Layout& l : Described(*form)) {
        const TRect r = l.control->BoundsRect();
        EXPECT_EQ(std::tie(r.Left, r.Top, r.Right, r.Bottom),
                  std::tie(l.at96.Left, l.at96.Top, l.at96.Right, l.at96.Bottom))
            << l.control->Name();
    }
    EXPECT_EQ(FontHeight(*form), -12);
}

}  // namespace
