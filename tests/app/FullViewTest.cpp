// The full-size view: opened from a preview by double click or its context
// menu, it shows the picture's pixels 1:1, zooms with nearest neighbour,
// shows the extraction's background as a checkerboard, follows the picture,
// closes with Escape, and keeps its place in the settings file.
#include <windows.h>

#include "MenuScript.h"
#include "PictureFiles.h"
#include "TempDir.h"
#include "ViewTestSupport.h"
#include "WindowFixture.h"
#include "platform/files/IniFile.h"
#include "platform/StringList.h"

using namespace quirn;
using namespace quirn::test;

namespace {

// Fixture that shows the main form before each test. On teardown it destroys the form and deletes
// the settings file named after the executable with ".ini", so a view place saved by one test does
// not reach the next.
class FullView : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        form->Show();
        ::ShowWindow(form->Handle(), SW_SHOW);
        // Pumping here lets the window become visible and paint before any test reads pixels from
        // it.
        Pump();
    }
    void TearDown() override {
        form.reset();
        std::filesystem::remove(std::filesystem::u8path(ChangeFileExt(ExeFileName(), ".ini")));
    }
    // Writes a pattern picture and drops it on a side.
    void LoadPattern(const std::string& name, int width, int height, TComponent& target) {
        // The pattern is written as a PNG in the temp folder and dropped, so it loads through the
        // same file-drop path a user's drop takes; the target picks the side.
        TBitmap b;
        PatternBitmap(b, width, height);
        TPNGObject png;
        png.Assign(b);
        png.SaveToFile(dir.Path(name));
        TStringList files;
        files.Add(dir.Path(name));
        Command([&] { form->DropSetDstFileDrop(&target, files, 0, 0); });
    }
    // The view shows bitmap from its client's top-left, each pixel as a
    // zoom x zoom square.
    static void ExpectShown(HWND view, const TBitmap& bitmap, int zoom) {
        // Pump first so pending paint messages have drawn the client before it is read.
        Pump();
        const TClientPixels shown = ReadClient(view);
        // The client may be larger than the zoomed picture, so only its top-left width*zoom by
        // height*zoom area is compared. Client pixel (x, y) maps back to bitmap pixel (x / zoom, y
        // / zoom), so at zoom 2 client columns 0 and 1 both show bitmap column 0.
        ASSERT_GE(shown.Width, bitmap.Width() * zoom);
        ASSERT_GE(shown.Height, bitmap.Height() * zoom);
        // Mismatches are counted rather than asserted one by one, so a wrong view gives one
        // failure instead of thousands.
        int wrong = 0;
        for (int y = 0; y < bitmap.Height() * zoom; ++y)
            for (int x = 0; x < bitmap.Width() * zoom; ++x)
                if (shown.At(x, y) != static_cast<COLORREF>(bitmap.Pixel(x / zoom, y / zoom))) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
    TempDir dir;
    MenuScript menus;
};

TEST_F(FullView, DoubleClickShowsThePicturePixelForPixelAndCtrlKeysZoom) {
    LoadPattern("pattern.png", 40, 30, form->DropSetSrc);
    DoubleClick(form->SrcImage);
    TPictureView* view = form->View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(::IsWindowVisible(view->Handle()));
    // The caption is the file name followed by the picture's size.
    EXPECT_EQ(view->Caption(), "pattern.png - 40 × 30");
    EXPECT_EQ(view->Zoom(), 100);
    ExpectShown(view->Handle(), *SrcBitmap, 1);

    {
        // Ctrl is held only inside this block. Plus and numpad Add each step the zoom up by 50
        // from 100, Minus steps it back, and '0' returns it to 100.
        THeldKeys ctrl({VK_CONTROL});
        PressKey(view->Handle(), VK_OEM_PLUS);
        EXPECT_EQ(view->Zoom(), 150);
        PressKey(view->Handle(), VK_ADD);
        EXPECT_EQ(view->Zoom(), 200);
        ExpectShown(view->Handle(), *SrcBitmap, 2);
        PressKey(view->Handle(), VK_OEM_MINUS);
        EXPECT_EQ(view->Zoom(), 150);
        PressKey(view->Handle(), '0');
        EXPECT_EQ(view->Zoom(), 100);
    }
    PressKey(view->Handle(), VK_OEM_PLUS);  // without Ctrl: nothing
    EXPECT_EQ(view->Zoom(), 100);
    // Ctrl-wheel: three notches up and one down are two net notches, taking the zoom from 100 to
    // 200. The following notch without MK_CONTROL leaves it at 200.
    for (int notch : {1, 1, 1, -1})
        ::SendMessageW(view->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, notch * WHEEL_DELTA), 0);
    EXPECT_EQ(view->Zoom(), 200);
    ::SendMessageW(view->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
    EXPECT_EQ(view->Zoom(), 200);

    // Escape hides only the view; the main window stays shown.
    PressKey(view->Handle(), VK_ESCAPE);
    EXPECT_FALSE(::IsWindowVisible(view->Handle()));
    EXPECT_TRUE(::IsWindowVisible(form->Handle()));
}

TEST_F(FullView, LargePictureScrollsAndKeepsPixelsAtTheScrolledPlace) {
    LoadPattern("big.png", 900, 700, form->DropSetDst);
    DoubleClick(form->DstImage);
    TPictureView* view = form->View();
    ASSERT_NE(view, nullptr);
    // At zoom 100 the horizontal range of a 900-pixel-wide picture runs from 0 to 899.
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(::GetScrollInfo(view->Handle(), SB_HORZ, &info));
    EXPECT_EQ(info.nMax, 899);
    ::SendMessageW(view->Handle(), WM_HSCROLL, SB_PAGEDOWN, 0);
    ::SendMessageW(view->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
    ::SendMessageW(view->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    // After a page right, a thumb move to 0 and a line down, both scroll positions must be above
    // zero.
    const int sx = view->ScrollX(), sy = view->ScrollY();
    EXPECT_GT(sx, 0);
    EXPECT_GT(sy, 0);
    Pump();
    const TClientPixels shown = ReadClient(view->Handle());
    // The corners and an inner point check that client pixel (x, y) shows picture pixel (sx + x,
    // sy + y).
    for (auto [x, y] : {std::pair{0, 0}, std::pair{17, 5}, std::pair{shown.Width - 1, shown.Height - 1}})
        EXPECT_EQ(shown.At(x, y), static_cast<COLORREF>(DstBitmap->Pixel(sx + x, sy + y))) << x << "," << y;
}

TEST_F(FullView, ExtractionShowsItsBackgroundAsACheckerboardAndFollowsTheComparison) {
    // The two pictures are alike except column 3, which is red in a and lime in b.
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png");
    WritePng(a, 20, 12, clBlue, 3, clRed);
    WritePng(b, 20, 12, clBlue, 3, clLime);
    TStringList files;
    for (auto [file, target] : {std::pair{a, &form->DropSetSrc}, std::pair{b, &form->DropSetDst}}) {
        files.Clear();
        files.Add(file);
        form->DropSetDstFileDrop(target, files, 0, 0);
    }
    form->CompButtonClick(&form->CompButton);
    DoubleClick(form->ClipImage);
    TPictureView* view = form->View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Caption(), "抽出画像 - 20 × 12");
    // kept(x): the colour picture 1 keeps in column x, or nothing where the
    // background is painted, which shows as the checkerboard.
    const auto expect = [&](auto kept) {
        Pump();
        const TClientPixels shown = ReadClient(view->Handle());
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) {
                const COLORREF checker = (x / 8 + y / 8) % 2 ? RGB(0xCC, 0xCC, 0xCC) : RGB(0xFF, 0xFF, 0xFF);
                const std::optional<COLORREF> colour = kept(x);
                ASSERT_EQ(shown.At(x, y), colour ? *colour : checker) << x << "," << y;
            }
    };
    // The plain comparison keeps matching pixels, so every column shows blue except column 3,
    // where the background shows.
    expect([](int x) { return x == 3 ? std::nullopt : std::optional<COLORREF>(RGB(0, 0, 255)); });
    // A new comparison, of the mismatches, updates the open view.
    form->Reverse.SetChecked(true);
    form->CompButtonClick(&form->CompButton);
    // With Reverse, only the mismatching column 3 is kept, in picture 1's red.
    expect([](int x) { return x == 3 ? std::optional<COLORREF>(RGB(255, 0, 0)) : std::nullopt; });
}

TEST_F(FullView, ContextMenuOpensTheViewAndIsGreyedWithoutAPicture) {
    // MenuScript picks the item named in choose when the popup opens. Without a picture the item
    // is greyed, so no view opens.
    menus.choose = "拡大表示";
    RightClick(form->SrcImage);
    EXPECT_FALSE(menus.Enabled("拡大表示"));
    EXPECT_EQ(form->View(), nullptr);

    LoadPattern("p.png", 8, 6, form->DropSetSrc);
    menus.choose = "拡大表示";
    RightClick(form->SrcImage);
    EXPECT_TRUE(menus.Enabled("拡大表示"));
    ASSERT_NE(form->View(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(form->View()->Handle()));
    ExpectShown(form->View()->Handle(), *SrcBitmap, 1);
    // It follows a new picture of its side, and not one of the other side.
    LoadPattern("q.png", 9, 5, form->DropSetSrc);
    EXPECT_EQ(form->View()->Caption(), "q.png - 9 × 5");
    // A drop on the other side leaves the view's caption alone.
    LoadPattern("r.png", 3, 3, form->DropSetDst);
    EXPECT_EQ(form->View()->Caption(), "q.png - 9 × 5");
}

TEST_F(FullView, SaveAsWritesTheExtractionAsTheSaveCommandDoes) {
    const std::string a = dir.Path("a.png"), out = dir.Path("view.png");
    WritePng(a, 6, 4, clBlue, 2, clRed);
    TStringList files;
    files.Add(a);
    form->DropSetDstFileDrop(&form->DropSetSrc, files, 0, 0);
    // The same file goes on both sides before comparing.
    form->DropSetDstFileDrop(&form->DropSetDst, files, 0, 0);
    form->CompButtonClick(&form->CompButton);
    form->ShowView(TSide::Extraction);
    // answer queues the reply to the next file dialog: it sets the file name and accepts.
    const auto answer = [&](const std::string& name) {
        menus.Then([name](TCommonDialog& d) {
            dynamic_cast<TOpenDialog&>(d).FileName = name;
            return true;
        });
    };
    answer(out);
    menus.choose = "名前を付けて保存";
    RightClick(*form->View());
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(out)));
    answer(dir.Path("button.png"));
    form->SaveButtonClick(&form->SaveButton);
    // The view's Save As and the Save button must write byte-identical files, each with a tRNS
    // chunk.
    EXPECT_NE(FileBytes(out).find("tRNS"), std::string::npos);
    EXPECT_EQ(FileBytes(out), FileBytes(dir.Path("button.png")));
}

TEST_F(FullView, PlaceAndSizeAreKeptWithTheSettings) {
    LoadPattern("p.png", 8, 6, form->DropSetSrc);
    form->ShowView(TSide::Picture1);
    form->View()->SetBounds(60, 70, 333, 222);
    bool canClose = true;
    // Closing writes the view's bounds into AutoSave's section of the settings file.
    form->FormCloseQuery(form.get(), canClose);
    const TIniFile ini(form->AutoSave.IniPath());
    EXPECT_EQ(ini.ReadInteger(form->AutoSave.Section, "ViewWidth", 0), 333);
    EXPECT_EQ(ini.ReadInteger(form->AutoSave.Section, "ViewTop", 0), 70);

    // A fresh form reads the settings back when its view is shown, giving left 60, top 70 and a
    // 333 by 222 size.
    form.reset();
    form = std::make_unique<TFQuirn>(nullptr);
    LoadPattern("p.png", 8, 6, form->DropSetSrc);
    form->ShowView(TSide::Picture1);
    const TRect bounds = form->View()->BoundsRect();
    EXPECT_EQ(bounds.Left, 60);
    EXPECT_EQ(bounds.Top, 70);
    EXPECT_EQ(bounds.Width(), 333);
    EXPECT_EQ(bounds.Height(), 222);
}

}  // namespace
