/*
 * Drives the main window through real window messages and checks its frame, each control's name,
 * tag, place and text, the Tab order, the Alt accelerators, the comparison, the refused
 * comparisons and the Exit button. The fixture shows the window and drains the message queue
 * before each test, so handles and focus are real. Press posts a message and then drains the
 * queue, so the key passes through the application's message loop rather than a direct call.
 * FillPicture gives 24-bit pictures a single grey, so changing one byte makes exactly one
 * differing pixel.
 */
#include "WindowFixture.h"

using namespace quirn;

namespace {

class MainWindow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        form->Show();
        ::ShowWindow(form->Handle(), SW_SHOW);
        Application().ProcessMessages();
    }
    // The default flags give a repeat count of one in lParam.
    void Press(HWND window, UINT msg, WPARAM key, LPARAM flags = 1) {
        ::PostMessageW(window, msg, key, flags);
        Application().ProcessMessages();
    }
    static void FillPicture(TBitmap& b, int w, int h, std::uint8_t value) {
        b.SetPixelFormat(TPixelFormat::pf24bit);
        b.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < 3 * w; ++i) b.ScanLine(y)[i] = value;
    }
};

}  // namespace

TEST_F(MainWindow, WindowFrame) {
    EXPECT_EQ(form->Caption(), "Quirn");
    RECT client;
    ::GetClientRect(form->Handle(), &client);
    // The client is 432 by 368, and the frame has no sizing border, minimize box or maximize box.
    EXPECT_EQ(client.right, 432);
    EXPECT_EQ(client.bottom, 368);
    RECT frame;
    ::GetWindowRect(form->Handle(), &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    const LONG style = ::GetWindowLongW(form->Handle(), GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(GetWinUserName().empty());
}

TEST_F(MainWindow, ControlsStandWhereTheyBelong) {
    struct Place {
        TControl* control;
        const char* name;
        int tag, left, top, width, height;
        const char* text;
    };
    const Place places[] = {
        {&form->Label1, "Label1", 0, 8, 8, 81, 12, "比較用画像1(&S)"},
        {&form->Label3, "Label3", 0, 224, 8, 82, 12, "比較用画像2(&D)"},
        {&form->SrcPathName, "SrcPathName", 1, 8, 24, 201, 20, ""},
        {&form->DstPathName, "DstPathName", 2, 224, 24, 201, 20, ""},
        {&form->SrcImage, "SrcImage", 1, 8, 48, 200, 150, ""},
        {&form->DstImage, "DstImage", 2, 224, 48, 200, 150, ""},
        {&form->ClipImage, "ClipImage", 0, 8, 208, 200, 150, ""},
        {&form->Label2, "Label2", 0, 224, 208, 114, 12, "Susie Plugin Folder(&P)"},
        {&form->PluginFolder, "PluginFolder", 5, 223, 224, 202, 20, ""},
        {&form->Label4, "Label4", 0, 224, 252, 76, 12, "背景色指定(&B)"},
        {&form->BGColor, "BGColor", 5, 312, 248, 112, 20, "clWhite"},
        {&form->Reverse, "Reverse", 5, 224, 276, 201, 17, "画像比較条件の反転"},
        {&form->CompButton, "CompButton", 0, 256, 296, 72, 20, "画像比較"},
        {&form->SaveButton, "SaveButton", 0, 344, 296, 72, 20, "保存"},
        {&form->ExitButton, "ExitButton", 0, 344, 336, 72, 20, "終了"},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.control->Name(), p.name);
        EXPECT_EQ(p.control->Tag(), p.tag);
        EXPECT_EQ(p.control->Left(), p.left);
        EXPECT_EQ(p.control->Top(), p.top);
        EXPECT_GE(p.control->Width(), p.width);  // labels may widen to fit their text
        // An ellipsis box keeps the height its font gives: 20 with the
        // window's font on Windows, a pixel more with the font Wine uses.
        if (auto* box = dynamic_cast<TEllipsesEdit*>(p.control)) EXPECT_EQ(p.control->Height(), box->PreferredHeight());
        else EXPECT_EQ(p.control->Height(), p.height);
        EXPECT_EQ(p.control->Text(), p.text);
        EXPECT_EQ(p.control->Parent(), form.get());
        // Window controls are also checked through the system: their window rectangle, mapped into
        // the form's client coordinates, must match, with an exact width.
        if (auto* win = dynamic_cast<TWinControl*>(p.control)) {
            RECT r;
            ::GetWindowRect(win->Handle(), &r);
            ::MapWindowPoints(HWND_DESKTOP, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
            EXPECT_EQ(r.left, p.left);
            EXPECT_EQ(r.top, p.top);
            EXPECT_EQ(r.right - r.left, p.width);
        }
    }
    EXPECT_FALSE(form->Reverse.Checked());
    EXPECT_EQ(form->CompButton.Hint(), "画像の比較を行ないデータを抽出します。");
    EXPECT_TRUE(form->BGColor.ShowHint());
    EXPECT_TRUE(form->ExitButton.Hint().empty());
}

TEST_F(MainWindow, TabWalksTheFieldsInOrder) {
    // The list ends with SrcPathName again, so Tab from BGColor must wrap around.
    const TWinControl* order[] = {&form->SrcPathName, &form->DstPathName,  &form->CompButton,
                                  &form->SaveButton,  &form->PluginFolder, &form->Reverse,
                                  &form->ExitButton,  &form->BGColor,      &form->SrcPathName};
    form->SrcPathName.SetFocus();
    Application().ProcessMessages();
    // Stepping starts at 1 because order[0] already has focus.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        Press(::GetFocus(), WM_KEYDOWN, VK_TAB);
        EXPECT_EQ(::GetFocus(), const_cast<TWinControl*>(order[i])->Handle()) << "step " << i;
    }
}

TEST_F(MainWindow, AltLettersFocusTheirFields) {
    const std::pair<wchar_t, TWinControl*> keys[] = {
        {L's', &form->SrcPathName}, {L'd', &form->DstPathName}, {L'P', &form->PluginFolder}, {L'b', &form->BGColor}};
    form->ExitButton.SetFocus();
    for (const auto& [key, control] : keys) {
        // WM_SYSCHAR with bit 29 set (Alt held) and a repeat count of one; 'P' shows that the
        // letter's case does not matter.
        Press(::GetFocus(), WM_SYSCHAR, key, 1 | (1 << 29));
        EXPECT_EQ(::GetFocus(), control->Handle()) << static_cast<char>(key);
    }
}

TEST_F(MainWindow, ComparisonShowsTheExtraction) {
    EXPECT_FALSE(form->ClipImage.Visible());
    FillPicture(*SrcBitmap, 4, 3, 10);
    FillPicture(*DstBitmap, 4, 3, 10);
    // Row 1's byte 3 is the first byte of pixel 1, so only pixel (1, 1) differs and becomes the
    // red background, while the others keep 10.
    DstBitmap->ScanLine(1)[3] = 11;
    form->BGColor.SetText("clRed");
    form->CompButton.Perform(BM_CLICK);
    Application().ProcessMessages();
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(form->ClipImage.Visible());
    ASSERT_EQ(ClipBitmap->Width(), 4);
    EXPECT_EQ(ClipBitmap->Pixel(1, 1), clRed);
    EXPECT_EQ(ClipBitmap->Pixel(0, 0), RGBColor(10, 10, 10));
    EXPECT_EQ(form->ClipImage.Picture().Width(), 4);  // the view holds a copy

    // Ticking the option changes nothing until the next comparison.
    form->Reverse.SetChecked(true);
    EXPECT_EQ(ClipBitmap->Pixel(1, 1), clRed);
    form->CompButton.Perform(BM_CLICK);
    // Reversed, the mismatching pixel keeps its grey and the matching ones take the background.
    EXPECT_EQ(ClipBitmap->Pixel(1, 1), RGBColor(10, 10, 10));
    EXPECT_EQ(ClipBitmap->Pixel(0, 0), clRed);
}

TEST_F(MainWindow, RefusedComparisonsSayWhyAndChangeNothing) {
    struct Case {
        int srcW, srcH, dstW, dstH;
        const char* colour;
        const char* text;
        const char* caption;
    };
    // Cases: an empty picture on either side, sizes differing in height or in width, and colour
    // text that does not parse. Each must give exactly one box.
    const Case cases[] = {
        {0, 0, 2, 2, "clWhite", "比較画像が読み込まれていません。", "エラー"},
        {2, 2, 0, 0, "clWhite", "比較画像が読み込まれていません。", "エラー"},
        {2, 2, 2, 3, "clWhite", "これらの画像は処理できません。", "エラー"},
        {2, 2, 3, 2, "clWhite", "これらの画像は処理できません。", "エラー"},
        {2, 2, 2, 2, "white", "'white' は整数ではありません.", "クィルン"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs.boxes.clear();
        // Fresh bitmaps make each case start empty; a width of 0 leaves that side empty.
        SrcBitmap = std::make_unique<TBitmap>();
        DstBitmap = std::make_unique<TBitmap>();
        if (c.srcW) FillPicture(*SrcBitmap, c.srcW, c.srcH, 1);
        if (c.dstW) FillPicture(*DstBitmap, c.dstW, c.dstH, 1);
        form->BGColor.SetText(c.colour);
        form->CompButton.Perform(BM_CLICK);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, c.text);
        EXPECT_EQ(dialogs.boxes[0].caption, c.caption);
        // Every refusal leaves the extraction empty and hidden.
        EXPECT_TRUE(ClipBitmap->Empty());
        EXPECT_FALSE(form->ClipImage.Visible());
    }
}

TEST_F(MainWindow, ExitButtonClosesTheWindow) {
    // The click closes the form and hides its window.
    form->ExitButton.Perform(BM_CLICK);
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(::IsWindowVisible(form->Handle()));
}
