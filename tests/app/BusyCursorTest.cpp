// The wait cursor while a picture loads, while the comparison runs and while
// the file is written, and the normal cursor again on every way out. A slow
// plug-in notes the cursor it sees while it decodes.
#include <windows.h>

#include <fstream>

#include "PictureFiles.h"
#include "TempDir.h"
#include "WindowFixture.h"
#include "platform/StringList.h"
#include "ui/BusyCursor.h"

using namespace quirn;

namespace {

HCURSOR Arrow() { return ::LoadCursorW(nullptr, IDC_ARROW); }
HCURSOR Wait() { return ::LoadCursorW(nullptr, IDC_WAIT); }

// Records the cursor shown with each message box.
struct CursorAtBoxes : ScriptedDialogs {
    // The cursor is noted at the moment the box would be shown; the base class still records the
    // text.
    std::optional<int> MessageBox(const std::string& text, const std::string& caption, UINT flags) override {
        cursors.push_back(::GetCursor());
        return ScriptedDialogs::MessageBox(text, caption, flags);
    }
    std::vector<HCURSOR> cursors;
};

class BusyCursor : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Loading the slow test plug-in puts its module into this process, which is why
        // GetModuleHandleW can find it below.
        form->plugin.LoadPlugIns(IncludeTrailingPathDelimiter(QUIRN_SLOW_PLUGIN_DIR));
        HMODULE slow = ::GetModuleHandleW(L"qt_slow.spi");
        ASSERT_NE(slow, nullptr);
        // The cast goes through void* to turn the FARPROC into the function pointer that
        // SlowCursorSeen has.
        seen = reinterpret_cast<HCURSOR(WINAPI*)()>(reinterpret_cast<void*>(::GetProcAddress(slow, "SlowCursorSeen")));
        ASSERT_NE(seen, nullptr);
    }
    void Drop(const std::string& file, TComponent& target) {
        TStringList files;
        files.Add(file);
        Command([&] { form->DropSetDstFileDrop(&target, files, 0, 0); });
    }
    TempDir dir;
    CursorAtBoxes boxes;
    HCURSOR(WINAPI* seen)() = nullptr;
};

TEST_F(BusyCursor, WaitWhileAPluginDecodesAndTheFormerCursorAfter) {
    const std::string good = dir.Path("good.slow"), bad = dir.Path("bad.slow");
    std::ofstream(std::filesystem::u8path(good), std::ios::binary) << "SLOW picture";
    std::ofstream(std::filesystem::u8path(bad), std::ios::binary) << "SLOWFAIL, nothing to deliver";
    const struct {
        const std::string& file;
        HCURSOR before;
        int width;
    } cases[] = {{good, Arrow(), 2}, {bad, Arrow(), 2}, {good, ::LoadCursorW(nullptr, IDC_IBEAM), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ::SetCursor(c.before);
        Drop(c.file, form->DropSetSrc);
        // seen() gives the cursor that the plug-in noted while it was decoding.
        EXPECT_EQ(seen(), Wait());
        EXPECT_EQ(::GetCursor(), c.before);
        EXPECT_FALSE(TBusyCursor::Active());
        // The width stays 2 after the bad file, because a failed load keeps the picture loaded
        // before it.
        EXPECT_EQ(SrcBitmap->Width(), c.width);
    }
    // The red pixel left after all three drops is still the picture from the good file.
    EXPECT_EQ(SrcBitmap->Pixel(0, 0), clRed);
    // The plug-in that accepted the bad file and delivered nothing is named,
    // with the normal cursor.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("qt_slow.spi"), std::string::npos) << boxes.boxes[0].text;
    ASSERT_EQ(boxes.cursors.size(), 1u);
    EXPECT_EQ(boxes.cursors[0], Arrow());
}

TEST_F(BusyCursor, ErrorsAreShownWithTheNormalCursor) {
    const std::string broken = dir.Path("broken.png"), a = dir.Path("a.png"), b = dir.Path("b.png");
    std::ofstream(std::filesystem::u8path(broken), std::ios::binary) << "\x89PNG\r\n\x1a\n broken";
    WritePng(a, 3, 2, clBlue);
    WritePng(b, 3, 2, clBlue);
    ::SetCursor(Arrow());
    // Loading the broken PNG shows the first box; a and b then give the comparison its two
    // pictures.
    Drop(broken, form->DropSetSrc);
    Drop(a, form->DropSetSrc);
    Drop(b, form->DropSetDst);
    // Text that is not a colour makes the first comparison show the second box.
    form->BGColor.SetText("no colour");
    Command([&] { form->CompButtonClick(&form->CompButton); });
    form->BGColor.SetText("clWhite");
    Command([&] { form->CompButtonClick(&form->CompButton); });
    boxes.Then([&](TCommonDialog& d) {
        // The folder does not exist, so writing fails and shows the third box.
        dynamic_cast<TOpenDialog&>(d).FileName = dir.Path("missing folder\\out.png");
        return true;
    });
    Command([&] { form->SaveButtonClick(&form->SaveButton); });
    ASSERT_EQ(boxes.cursors.size(), 3u);  // the broken PNG, the colour, the file
    for (HCURSOR shown : boxes.cursors) EXPECT_EQ(shown, Arrow());
    EXPECT_EQ(::GetCursor(), Arrow());
}

TEST_F(BusyCursor, WindowsAnswerSetCursorWithTheWaitCursorWhileBusy) {
    HWND window = form->Handle();
    ::SetCursor(Arrow());
    {
        TBusyCursor outer;
        { TBusyCursor inner; }
        ::SetCursor(Arrow());
        EXPECT_TRUE(
            ::SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        EXPECT_EQ(::GetCursor(), Wait());
    }
    // Once the outermost busy cursor ends, the arrow that was current before it comes back.
    EXPECT_EQ(::GetCursor(), Arrow());
}

}  // namespace
