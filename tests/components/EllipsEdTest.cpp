/*
 * Exercises TEllipsesEdit, an edit box with a button drawn inside its right end, by sending real
 * window messages through the shown GuiTest form and reading back window styles, text, selection
 * and screen pixels. The fixture makes the box under test and a second box whose only job is to
 * take the focus away, so focus-driven changes can be triggered on demand. The cases cover when
 * the button shows and where it sits, how the height snaps to the font, how Ctrl+Enter and mouse
 * clicks raise OnButtonClick, first-letter upper-casing, the focus-dependent background and the
 * button's own painting. Tests that loop over cases call SetUp and TearDown for each case, so
 * every case gets a new form.
 */
#include "components/EllipsEd.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiFixture.h"
#include "imaging/GdiHandles.h"
#include "platform/Handles_win.h"

using namespace quirn;
using namespace quirn::test;

namespace {

// box and other stay null until Prepare runs, so each test that uses them calls Prepare first.
class EllipsEdTest : public GuiTest {
protected:
    // A box placed as the window's path fields are, and a second box to take
    // the focus away.
    TEllipsesEdit& MakeBox(TEditStyle style, int left = 8, int top = 24, int width = 201) {
        auto& made = form->Make<TEllipsesEdit>();
        made.SetEditStyle(style);
        // The height of 20 is only a request: the box may snap it to its font, as
        // HeightSnapsBackToWhatTheFontGives checks.
        made.SetBounds(left, top, width, 20);
        made.SetParent(form.get());
        return made;
    }
    void Prepare(TEditStyle style) {
        box = &MakeBox(style);
        // The first box spans x 8 to 209 (8 + 201), so placing this one at 224 leaves a 15-pixel
        // gap and no overlap.
        other = &MakeBox(TEditStyle::esNormal, 224, 24);
        ShowForm();
    }
    void Focus(TWinControl& control) {
        control.SetFocus();
        // Pump lets the focus messages and the repaints they trigger run before the caller reads
        // any state.
        Pump();
    }
    // Right edge of the text area (EM_GETRECT).
    int TextRight() {
        // EM_GETRECT fills in the formatting rectangle in client coordinates; its right edge moves
        // left when the button takes room.
        RECT r{};
        ::SendMessageW(box->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
        return r.right;
    }
    std::wstring WindowText() {
        wchar_t text[256] = {};
        ::GetWindowTextW(box->Handle(), text, 256);
        return text;
    }
    std::pair<int, int> Selection() {
        // EM_GETSEL writes the start and end character positions; equal values mean a bare caret.
        DWORD start = 0, end = 0;
        ::SendMessageW(box->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {static_cast<int>(start), static_cast<int>(end)};
    }
    COLORREF ScreenPixel(HWND window, int x, int y) {
        // Reads the colour actually drawn in that window's device context, so checks see the
        // painting rather than a property value.
        TWindowDC dc(window);
        return ::GetPixel(dc.get(), x, y);
    }

    TEllipsesEdit* box = nullptr;
    TEllipsesEdit* other = nullptr;
};

TEST_F(EllipsEdTest, ButtonShowsByEditStyleAndFocusAndTheTextAreaMakesRoomForIt) {
    const int bw = ::GetSystemMetrics(SM_CXHSCROLL);
    struct Case {
        TEditStyle style;
        bool unfocused, focused, multiLine;
    };
    // Only esNormal stays single-line and never shows the button; esEllipses shows it only while
    // focused, and esAlwaysEllipses shows it either way.
    for (const Case c :
         {Case{TEditStyle::esNormal, false, false, false}, Case{TEditStyle::esEllipses, false, true, true},
          Case{TEditStyle::esAlwaysEllipses, true, true, true}}) {
        SCOPED_TRACE(static_cast<int>(c.style));
        // The fixture already ran SetUp once before the body; calling it again replaces that form,
        // and after the last case's TearDown the fixture's own TearDown finds no form left.
        SetUp();
        Prepare(c.style);
        EXPECT_EQ((::GetWindowLongW(box->Handle(), GWL_STYLE) & ES_MULTILINE) != 0, c.multiLine);
        // Focusing the other box first makes the unfocused state definite, since showing the form
        // puts the focus in its first control.
        Focus(*other);
        EXPECT_EQ(box->Button().Width() > 0, c.unfocused);
        const int rightUnfocused = TextRight();
        Focus(*box);
        EXPECT_EQ(box->Button().Width() > 0, c.focused);
        // Only this style changes the text area with the focus; with a bw of 17, for example, the
        // right edge moves 19 pixels left on entry.
        if (c.style == TEditStyle::esEllipses) {
            // Narrowed on entry by the button and its gap, widened on exit.
            EXPECT_EQ(TextRight(), rightUnfocused - (bw + 2));
            Focus(*other);
            EXPECT_EQ(TextRight(), rightUnfocused);
            EXPECT_EQ(box->Button().Width(), 0);
        }
        TearDown();
    }
}

TEST_F(EllipsEdTest, ButtonSitsAtTheRightEndForEachBorder) {
    const int bw = ::GetSystemMetrics(SM_CXHSCROLL);
    struct Case {
        TBorderStyle border;
        bool ctl3D;
        TRect expected;  // left, top, right, bottom relative to W and H below
    };
    // One box serves all three cases, so each case's border and 3-D settings replace the previous
    // ones before the bounds are read.
    Prepare(TEditStyle::esAlwaysEllipses);
    for (const Case c :
         {Case{TBorderStyle::bsSingle, true, {-bw - 5, 0, -4, -4}},
          Case{TBorderStyle::bsSingle, false, {-bw - 3, 1, 0, 0}}, Case{TBorderStyle::bsNone, true, {-bw, 0, 0, 0}}}) {
        // Folds border and ctl3D into one number, so that a failure names its case.
        SCOPED_TRACE(static_cast<int>(c.border) * 2 + c.ctl3D);
        box->SetBorderStyle(c.border);
        box->SetCtl3D(c.ctl3D);
        Pump();
        const int w = box->Width(), h = box->Height();
        // The bounds are in the box's own coordinates; for a box 201 wide and 20 high with a bw of
        // 17, the 3-D bsSingle case expects left 179, top 0, right 197 and bottom 16.
        const TRect b = box->Button().BoundsRect();
        EXPECT_EQ(b.Left, w + c.expected.Left);
        EXPECT_EQ(b.Top, c.expected.Top);
        EXPECT_EQ(b.Right, w + c.expected.Right);
        EXPECT_EQ(b.Bottom, h + c.expected.Bottom);
    }
}

TEST_F(EllipsEdTest, HeightSnapsBackToWhatTheFontGives) {
    // A font 12 pixels high (cell height) with a single 3-D border.
    TFontSpec font;
    // Set on the form before the boxes are made, so the preferred height of 20 below comes from
    // this font.
    font.Height = 12;
    form->SetFontSpec(font);
    Prepare(TEditStyle::esAlwaysEllipses);
    EXPECT_EQ(box->PreferredHeight(), 20);
    EXPECT_EQ(box->Height(), 20);
    // Heights below, just under, just over and well above 20 all come back to 20, both in the
    // property and in the real window rectangle.
    for (int height : {5, 19, 21, 60}) {
        box->SetHeight(height);
        Pump();
        EXPECT_EQ(box->Height(), 20) << height;
        RECT r{};
        ::GetWindowRect(box->Handle(), &r);
        EXPECT_EQ(r.bottom - r.top, 20) << height;
    }
    // A box made taller before it has a window gets the height with it.
    auto& late = MakeBox(TEditStyle::esEllipses, 8, 100);
    late.SetHeight(44);
    // HandleNeeded creates the window now, and that is where the stored height of 44 gets snapped.
    late.HandleNeeded();
    EXPECT_EQ(late.Height(), 20);
}

TEST_F(EllipsEdTest, CtrlEnterClicksTheShownButtonOnly) {
    struct Case {
        TEditStyle style;
        std::vector<int> held;
        int clicks;
    };
    // Ctrl must be the only modifier: adding Shift or Alt, or holding nothing, gives no click, and
    // esNormal never clicks because it has no button.
    const Case cases[] = {
        {TEditStyle::esAlwaysEllipses, {VK_CONTROL}, 1},
        {TEditStyle::esAlwaysEllipses, {VK_CONTROL, VK_SHIFT}, 0},
        {TEditStyle::esAlwaysEllipses, {VK_CONTROL, VK_MENU}, 0},
        {TEditStyle::esAlwaysEllipses, {}, 0},
        {TEditStyle::esEllipses, {VK_CONTROL}, 1},  // focused, so shown
        {TEditStyle::esNormal, {VK_CONTROL}, 0},
    };
    for (const Case& c : cases) {
        // The pointer difference is the case's index in the array, used as the failure label.
        SCOPED_TRACE(static_cast<int>(&c - cases));
        SetUp();
        Prepare(c.style);
        int clicks = 0;
        TComponent* sender = nullptr;
        box->OnButtonClick = [&](TComponent* s) {
            ++clicks;
            sender = s;
        };
        // The text is 17 characters long, which is the selection end expected below.
        box->SetText("C:\\pictures\\a.png");
        Focus(*box);
        // A caret at position 3 with nothing selected, so the full selection checked later comes
        // from the Enter handling, not from this call.
        box->SetSelection(3, 0);
        {
            // Sets the thread's keyboard state, which is what GetKeyState reads during the key
            // handling, and restores it when the scope ends, before any checks run.
            THeldKeys keys(c.held);
            PressKey(box->Handle(), VK_RETURN);
        }
        EXPECT_EQ(clicks, c.clicks);
        if (c.clicks) {
            EXPECT_EQ(sender, box);
        }
        // Whatever the keys did, no line break is left and the text ends up selected.
        ::RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Pump();
        EXPECT_EQ(WindowText(), L"C:\\pictures\\a.png");
        EXPECT_EQ(Selection(), std::make_pair(0, 17));
        TearDown();
    }
}

TEST_F(EllipsEdTest, EnterLeavesNoLineBreakAndSkipsOnKeyDown) {
    Prepare(TEditStyle::esAlwaysEllipses);
    std::vector<WORD> keysSeen;
    // Records every key that reaches OnKeyDown, so an Enter that got through would show up here.
    box->OnKeyDown = [&](TComponent*, WORD& key, TShiftState) { keysSeen.push_back(key); };
    box->SetText("abc");
    Focus(*box);
    box->SetSelection(3, 0);
    // Although the box is ES_MULTILINE, Enter must neither insert a line break nor reach
    // OnKeyDown; instead it selects the whole text, here 0 to 3.
    PressKey(box->Handle(), VK_RETURN);
    EXPECT_EQ(WindowText(), L"abc");
    EXPECT_EQ(box->Text(), "abc");
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    EXPECT_TRUE(keysSeen.empty());
    // Typing replaces the selected text.
    TypeText(box->Handle(), L"xy");
    EXPECT_EQ(WindowText(), L"xy");
    // Left does reach OnKeyDown, which shows that only Enter is held back.
    PressKey(box->Handle(), VK_LEFT);
    EXPECT_EQ(keysSeen, std::vector<WORD>{VK_LEFT});
}

TEST_F(EllipsEdTest, FirstCharUpperChangesOnlyALeadingAsciiLetter) {
    Prepare(TEditStyle::esAlwaysEllipses);
    box->SetFirstCharUpper(true);
    Focus(*box);
    struct Case {
        const wchar_t* start;
        bool selectAll;
        const wchar_t* typed;
        const wchar_t* expected;
    };
    // A letter is raised only when the typing replaces the whole text (an empty box, or all of it
    // selected) and only if it is an ASCII letter; digits and letters outside ASCII stay as typed.
    for (const Case c :
         {Case{L"", false, L"abc", L"Abc"}, Case{L"hello", true, L"xy", L"Xy"}, Case{L"", false, L"1ab", L"1ab"},
          Case{L"", false, L"\u00e9t\u00e9", L"\u00e9t\u00e9"}, Case{L"", false, L"\uff41bc", L"\uff41bc"},
          // Not replacing the whole text: the caret is elsewhere.
          Case{L"ab", false, L"c", L"abc"}}) {
        // Traces the address of the typed string, a label that differs per case and needs no
        // conversion of the wide text.
        SCOPED_TRACE(testing::Message() << static_cast<const void*>(c.typed));
        ::SetWindowTextW(box->Handle(), c.start);
        const int length = ::GetWindowTextLengthW(box->Handle());
        // (length, 0) puts a caret after the last character; for "ab" that is position 2, so "c"
        // is appended and not raised.
        if (c.selectAll) box->SetSelection(0, length);
        else box->SetSelection(length, 0);
        TypeText(box->Handle(), c.typed);
        EXPECT_EQ(WindowText(), c.expected);
    }
    // Leaving the box upper-cases a typed text; non-letters stay.
    for (const auto& [text, expected] :
         {std::pair{"xyz", "Xyz"}, std::pair{"9xyz", "9xyz"}, std::pair{"\xe3\x81\x82z", "\xe3\x81\x82z"}}) {
        box->SetText(text);
        // Moving the focus away is what triggers the change; focusing the box again lets the next
        // pair leave it once more.
        Focus(*other);
        EXPECT_EQ(box->Text(), expected);
        Focus(*box);
    }
    // Turning the option on applies it to the present text at once.
    auto& fresh = MakeBox(TEditStyle::esEllipses, 8, 100);
    fresh.SetText("qrs");
    // No focus change happens here: setting the option alone changes the text that is already
    // there.
    fresh.SetFirstCharUpper(true);
    EXPECT_EQ(fresh.Text(), "Qrs");
}

TEST_F(EllipsEdTest, BackgroundFollowsTheFocus) {
    // Made at run time: the colours of construction, whatever Color is set later.
    Prepare(TEditStyle::esEllipses);
    // A shown form puts the focus in its first control, the box: move it
    // away, so that the box gets it below.
    Focus(*other);
    // The red set below is ignored: the box reports white both with and without the focus.
    EXPECT_EQ(box->Color(), clWhite);
    box->SetColor(clRed);
    Focus(*box);
    EXPECT_EQ(box->Color(), clWhite);
    Focus(*other);
    EXPECT_EQ(box->Color(), clWhite);

    // Loaded from a description: the designed colour with the focus,
    // DeactiveColor without it, from the end of loading on.
    auto& loaded = MakeBox(TEditStyle::esEllipses, 8, 100);
    loaded.SetColor(clYellow);
    loaded.DeactiveColor = clSilver;
    // Loaded switches an unfocused box to DeactiveColor at once; from then on, taking the focus
    // brings back the designed yellow and losing it brings back silver.
    loaded.Loaded();
    EXPECT_EQ(loaded.Color(), clSilver);
    Focus(loaded);
    EXPECT_EQ(loaded.Color(), clYellow);
    // The edit really paints with it (a point of the empty text area).
    EXPECT_EQ(ScreenPixel(loaded.Handle(), loaded.ClientWidth() / 3, loaded.ClientHeight() / 2),
              static_cast<COLORREF>(ColorToRGB(clYellow)));
    Focus(*other);
    EXPECT_EQ(loaded.Color(), clSilver);
}

TEST_F(EllipsEdTest, StyleBitsFollowEditStyleAndPasswordChar) {
    Prepare(TEditStyle::esAlwaysEllipses);
    box->SetText("keep me");
    // Reads the live window style each time, so every check sees the bits after the latest setter.
    auto style = [&] { return ::GetWindowLongW(box->Handle(), GWL_STYLE); };
    EXPECT_TRUE(style() & ES_AUTOHSCROLL);
    EXPECT_FALSE(style() & ES_PASSWORD);
    box->SetEditStyle(TEditStyle::esNormal);
    EXPECT_FALSE(style() & ES_MULTILINE);
    EXPECT_EQ(box->Button().Width(), 0);
    // Set while the box is single-line; the switch back below must restore ES_MULTILINE and the
    // button and keep the text.
    box->SetPasswordChar(L'*');
    EXPECT_TRUE(style() & ES_PASSWORD);
    box->SetEditStyle(TEditStyle::esAlwaysEllipses);
    EXPECT_TRUE(style() & ES_MULTILINE);
    EXPECT_GT(box->Button().Width(), 0);
    EXPECT_EQ(box->Text(), "keep me");
}

TEST_F(EllipsEdTest, MouseClickRaisesOnButtonClickWithTheButtonDrawnReleased) {
    Prepare(TEditStyle::esAlwaysEllipses);
    TEllipsesButton& button = box->Button();
    HWND edit = box->Handle();
    // When released, the pixel one step in from the button's top-left corner is white; when
    // pressed, it is the button face and the corner itself is the shadow colour, as in the
    // painting test.
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF face = static_cast<COLORREF>(ColorToRGB(clBtnFace));
    // Four pixels right of and three below the button's top-left corner, so inside it, in the
    // edit's client coordinates.
    const LPARAM at = MAKELPARAM(button.Left() + 4, button.Top() + 3);
    // The arrow over the button, not the edit's text cursor.
    EXPECT_EQ(button.Cursor(), TCursor::crArrow);

    int clicks = 0;
    // The handler checks that the button is already released and drawn white again when the event
    // fires, so the click comes after the release is painted.
    box->OnButtonClick = [&](TComponent* sender) {
        ++clicks;
        EXPECT_EQ(sender, box);
        EXPECT_FALSE(button.Pressed);
        EXPECT_EQ(ScreenPixel(edit, button.Left() + 1, button.Top() + 1), white);
    };
    EXPECT_EQ(ScreenPixel(edit, button.Left() + 1, button.Top() + 1), white);
    ::SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Pump();
    EXPECT_TRUE(button.Pressed);
    EXPECT_EQ(ScreenPixel(edit, button.Left() + 1, button.Top() + 1), face);
    EXPECT_EQ(ScreenPixel(edit, button.Left(), button.Top()), static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
    ::SendMessageW(edit, WM_LBUTTONUP, 0, at);
    Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.Pressed);
    // Released outside the button: no click.
    ::SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    // Both messages were sent with no pump between them; a release at (4, 4), in the text area,
    // must still clear Pressed without a click.
    Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.Pressed);
}

TEST_F(EllipsEdTest, ButtonPaintsThreeDotsAndItsEdges) {
    // A 16 x 16 button: dots of 2 pixels centred at 5, 9 and 13 on row 8.
    TEllipsesButton button(nullptr);
    button.SetBounds(0, 0, 16, 16);
    TMemoryDC dc(::CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    // The negative height makes the DIB top-down, so row 0 is the top row as GetPixel counts it;
    // 32 bits per pixel with BI_RGB.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    TGdiBitmap bitmap(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    TSelectObject select(dc.get(), bitmap.get());
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    const COLORREF face = static_cast<COLORREF>(ColorToRGB(clBtnFace));
    const COLORREF shadow = static_cast<COLORREF>(ColorToRGB(clBtnShadow));
    auto pixel = [&](int x, int y) { return ::GetPixel(dc.get(), x, y); };

    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed);
        button.Pressed = pressed;
        button.Paint(dc.get());
        // For cx 9 this checks that (8, 7), inside the 2-pixel dot, is black and that (6, 8), in
        // the gap before it, is not.
        for (int cx : {5, 9, 13}) {
            EXPECT_EQ(pixel(cx - 1, 7), black) << cx;
            EXPECT_NE(pixel(cx - 3, 8), black) << cx;  // the gaps between the dots
        }
        EXPECT_NE(pixel(5, 4), black);
        // Pressed draws a shadow frame with the face just inside it; released leaves the face on
        // the outer row and column and white one pixel in.
        if (pressed) {
            EXPECT_EQ(pixel(0, 0), shadow);
            EXPECT_EQ(pixel(15, 15), shadow);
            EXPECT_EQ(pixel(1, 1), face);
        } else {
            EXPECT_EQ(pixel(0, 5), face);
            EXPECT_EQ(pixel(5, 0), face);
            EXPECT_EQ(pixel(1, 5), white);
            EXPECT_EQ(pixel(5, 1), white);
        }
    }
}

}  // namespace
