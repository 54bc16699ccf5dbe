// The extraction's lossless saves: 透過PNGで保存… and 切り抜いて保存… in its
// context menu. The files are read back: every kept pixel opaque (one has
// the background colour), every painted one transparent, the piece at its
// place; the cut is greyed while nothing is kept.
#include <windows.h>

#include "../cli/DecodedPng.h"
#include "MenuScript.h"
#include "PictureFiles.h"
#include "TempDir.h"
#include "ViewTestSupport.h"
#include "WindowFixture.h"
#include "platform/StringList.h"

using namespace quirn;
using namespace quirn::test;

namespace {

class PieceSave : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        form->Show();
        ::ShowWindow(form->Handle(), SW_SHOW);
        Pump();
    }
    void TearDown() override {
        form.reset();
        std::filesystem::remove(std::filesystem::u8path(ChangeFileExt(ExeFileName(), ".ini")));
    }
    void Drop(const std::string& file, TComponent& target) {
        TStringList files;
        files.Add(file);
        form->DropSetDstFileDrop(&target, files, 0, 0);
    }
    void Choose(const std::string& command, const std::string& answer) {
        menus.Then([answer](TCommonDialog& d) {
            dynamic_cast<TOpenDialog&>(d).FileName = answer;
            return true;
        });
        menus.choose = command;
        RightClick(form->ClipImage);
    }
    TempDir dir;
    MenuScript menus;
};

}  // namespace

TEST_F(PieceSave, KeptPixelsStayOpaqueWhateverTheirColourAndThePieceSitsAtItsPlace) {
    // Picture 1: blue, with white at (2, 1) and red at (4, 2); picture 2
    // blue. Reversed against clWhite both are kept, the white one too.
    TBitmap one;
    one.SetPixelFormat(TPixelFormat::pf24bit);
    one.SetSize(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) one.SetPixel(x, y, clBlue);
    one.SetPixel(2, 1, clWhite);
    one.SetPixel(4, 2, clRed);
    TPNGObject png;
    png.Assign(one);
    png.SaveToFile(dir.Path("one.png"));
    WritePng(dir.Path("two.png"), 7, 5, clBlue);

    Drop(dir.Path("one.png"), form->DropSetSrc);
    Drop(dir.Path("two.png"), form->DropSetDst);
    form->Reverse.SetChecked(true);
    form->CompButtonClick(&form->CompButton);
    Choose("透過PNGで保存…", dir.Path("alpha.png"));
    EXPECT_TRUE(menus.Enabled("透過PNGで保存…"));
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba = ReadRgba(dir.Path("alpha.png"), w, h);
    ASSERT_EQ(rgba.size(), 7u * 5 * 4);
    for (int i = 0; i < 35; ++i) {
        const bool kept = i == 1 * 7 + 2 || i == 2 * 7 + 4;
        EXPECT_EQ(rgba[4 * i + 3], kept ? 255 : 0) << i;
    }
    EXPECT_EQ((std::array{rgba[4 * 9], rgba[4 * 9 + 1], rgba[4 * 9 + 2]}),
              (std::array<std::uint8_t, 3>{255, 255, 255}));

    Choose("切り抜いて保存…", dir.Path("piece.png"));
    const Decoded d = ReadPng(dir.Path("piece.png"));
    EXPECT_EQ((std::array{d.offsetX, d.offsetY, d.width, d.height, d.colorType}), (std::array{2, 1, 3, 2, 6}));
    rgba = ReadRgba(dir.Path("piece.png"), w, h);
    ASSERT_EQ(rgba.size(), 3u * 2 * 4);
    const std::uint8_t alphas[] = {255, 0, 0, 0, 0, 255};  // (2, 1) and (4, 2) of the picture
    for (int i = 0; i < 6; ++i) EXPECT_EQ(rgba[4 * i + 3], alphas[i]) << i;
    EXPECT_EQ(rgba[4 * 5], 255);  // red

    // Identical pictures reversed: nothing kept, nothing to cut.
    Drop(dir.Path("two.png"), form->DropSetSrc);
    form->CompButtonClick(&form->CompButton);
    RightClick(form->ClipImage);
    EXPECT_TRUE(menus.Enabled("透過PNGで保存…"));
    EXPECT_FALSE(menus.Enabled("切り抜いて保存…"));
}
