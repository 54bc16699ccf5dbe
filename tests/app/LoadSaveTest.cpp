// The window's commands that load, save and choose: driven with scripted
// dialogs on real files.
#include "PictureFiles.h"
#include "TempDir.h"
#include "WindowFixture.h"
#include "platform/files/Streams.h"

using namespace quirn;

namespace {

// Scripted dialog answer, also used for save dialogs: it puts the name into the dialog and returns
// true, which accepts it.
bool ChooseFile(TCommonDialog& dialog, const std::string& name) {
    dynamic_cast<TOpenDialog&>(dialog).FileName = name;
    return true;
}

class LoadSave : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        a = dir.Path("a.png");
        b = dir.Path("b.png");
        // Both pictures are 4 by 3 in one colour; b differs in column 2, where it is (11, 20, 30).
        WritePng(a, 4, 3, RGBColor(10, 20, 30));
        WritePng(b, 4, 3, RGBColor(10, 20, 30), 2, RGBColor(11, 20, 30));
    }
    void Open(TEllipsesEdit& field, const std::string& name) {
        // The answer must be queued before the click, because the click runs the dialog at once.
        dialogs.Then([name](TCommonDialog& d) { return ChooseFile(d, name); });
        form->PathNameButtonClick(&field);
    }
    void Drop(TDropDst& target, std::vector<std::string> names) {
        TStringList files;
        for (const auto& n : names) files.Add(n);
        // The drop lands at client point (5, 5).
        form->DropSetDstFileDrop(&target, files, 5, 5);
    }

    TempDir dir;
    std::string a, b;
};

}  // namespace

TEST_F(LoadSave, LoadCompareAndSave) {
    Open(form->SrcPathName, a);
    EXPECT_EQ(form->SrcPathName.Text(), a);
    EXPECT_EQ(SrcBitmap->Width(), 4);
    EXPECT_EQ(SrcBitmap->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(form->SrcImage.Picture().Width(), 4);
    // Of three dropped names only the first, b, is loaded.
    Drop(form->DropSetDst, {b, a, dir.Path("other.png")});
    EXPECT_EQ(form->DstPathName.Text(), b);
    EXPECT_EQ(DstBitmap->Pixel(2, 0), RGBColor(11, 20, 30));
    EXPECT_TRUE(form->SrcPathName.Text() == a);  // the other side is untouched

    // White background: the mismatching column 2 will be saved as white.
    form->BGColor.SetText("clWhite");
    form->CompButtonClick(&form->CompButton);
    ASSERT_TRUE(form->ClipImage.Visible());
    const std::string out = dir.Path("出力");  // no extension: the dialog adds ".png"
    dialogs.Then([out](TCommonDialog& d) {
        auto& save = dynamic_cast<TSaveDialog&>(d);
        EXPECT_EQ(save.DefaultExt, "png");
        EXPECT_EQ(save.Filter, "Portable Network Graphics (*.png)|*.png");
        save.FileName = out + ".png";
        return true;
    });
    form->SaveButtonClick(&form->SaveButton);
    // No message box appeared during the save.
    EXPECT_TRUE(dialogs.boxes.empty());

    // PNG layout: an 8-byte signature, then IHDR's length and "IHDR" at byte 12, width at 16 to
    // 19, height at 20 to 23, bit depth at 24 and colour type at 25. IHDR's 13 data bytes and its
    // CRC end at 33, so a chunk straight after it has its type at 37 and its data at 41.
    const std::string file = FileBytes(out + ".png");
    ASSERT_GT(file.size(), 60u);
    EXPECT_EQ(file.substr(12, 4), "IHDR");
    EXPECT_EQ(file[24], 8);  // bit depth
    EXPECT_EQ(file[25], 2);  // RGB
    EXPECT_EQ(file.substr(33 + 4, 4), "tRNS");
    EXPECT_EQ(file.substr(33 + 8, 6), std::string("\0\xFF\0\xFF\0\xFF", 6));
    TPNGObject saved;
    saved.LoadFromFile(out + ".png");
    TBitmap pixels;
    pixels.Assign(saved);
    EXPECT_EQ(pixels.Pixel(2, 1), clWhite);
    EXPECT_EQ(pixels.Pixel(0, 0), RGBColor(10, 20, 30));
}

TEST_F(LoadSave, DialogHidesTheExtractionAndDropDoesNot) {
    Open(form->SrcPathName, a);
    Open(form->DstPathName, a);
    form->CompButtonClick(&form->CompButton);
    ASSERT_TRUE(form->ClipImage.Visible());
    // A drop keeps the extraction shown while loading b.
    Drop(form->DropSetSrc, {b});
    EXPECT_TRUE(form->ClipImage.Visible());
    EXPECT_EQ(form->SrcPathName.Text(), b);
    Open(form->DstPathName, dir.Path("typed-but-missing.png"));  // allowed by the dialog, loads nothing
    // Picking a file through the dialog hides the extraction even when nothing loads, and the box
    // keeps a.
    EXPECT_FALSE(form->ClipImage.Visible());
    EXPECT_EQ(form->DstPathName.Text(), a);
    EXPECT_TRUE(dialogs.boxes.empty());
    // The hidden extraction can still be saved.
    dialogs.Then([&](TCommonDialog& d) { return ChooseFile(d, dir.Path("again.png")); });
    form->SaveButtonClick(&form->SaveButton);
    EXPECT_FALSE(FileBytes(dir.Path("again.png")).empty());
}

TEST_F(LoadSave, ExtensionDecidesTheReader) {
    // The reader is chosen by the extension without regard to case, so UPPER.PNG and mixed.Png
    // load as PNG; ".bak" goes to the plug-in path.
    const std::string upper = dir.Path("UPPER.PNG"), mixed = dir.Path("mixed.Png"), bak = dir.Path("pic.png.bak");
    std::filesystem::copy_file(std::filesystem::u8path(a), std::filesystem::u8path(upper));
    std::filesystem::copy_file(std::filesystem::u8path(a), std::filesystem::u8path(mixed));
    std::filesystem::copy_file(std::filesystem::u8path(a), std::filesystem::u8path(bak));
    Drop(form->DropSetSrc, {upper});
    EXPECT_EQ(SrcBitmap->Width(), 4);
    Drop(form->DropSetDst, {mixed});
    EXPECT_EQ(DstBitmap->Width(), 4);
    // No plug-in is loaded: the plug-in path leaves the picture empty but names the file.
    Drop(form->DropSetSrc, {bak});
    EXPECT_TRUE(SrcBitmap->Empty());
    EXPECT_EQ(form->SrcPathName.Text(), bak);
    EXPECT_TRUE(dialogs.boxes.empty());
    form->CompButtonClick(&form->CompButton);
    // Comparing with the empty picture gives the one not-loaded box.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "比較画像が読み込まれていません。");
}

TEST_F(LoadSave, RejectedPngChangesNothing) {
    Open(form->SrcPathName, a);
    Open(form->DstPathName, a);
    form->CompButtonClick(&form->CompButton);
    std::string bytes = FileBytes(b);
    // Byte 20 lies in IHDR's height field, so flipping bit 0x40 breaks that chunk's CRC.
    bytes[20] ^= 0x40;  // inside the header chunk: its CRC no longer fits
    const std::string damaged = dir.Path("damaged.png");
    std::ofstream(std::filesystem::u8path(damaged), std::ios::binary) << bytes;
    dialogs.Then([&](TCommonDialog& d) { return ChooseFile(d, damaged); });
    // The refused load gives one error box with the application's caption, and the picture, path
    // and extraction loaded before stay.
    Command([&] { form->PathNameButtonClick(&form->SrcPathName); });
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find("(crc error)."), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_EQ(dialogs.boxes[0].caption, "クィルン");
    EXPECT_EQ(dialogs.boxes[0].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(form->SrcPathName.Text(), a);
    EXPECT_EQ(SrcBitmap->Width(), 4);
    EXPECT_TRUE(form->ClipImage.Visible());
}

TEST_F(LoadSave, SaveRefusals) {
    // With nothing compared, Save refuses before any save dialog is shown.
    form->SaveButtonClick(&form->SaveButton);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "保存できる画像がありません。");
    EXPECT_EQ(dialogs.boxes[0].caption, "エラー");
    EXPECT_TRUE(dialogs.executed.empty());  // no save dialog

    Open(form->SrcPathName, a);
    Open(form->DstPathName, b);
    form->CompButtonClick(&form->CompButton);
    dialogs.boxes.clear();
    // No answer is queued, so the dialog is declined and nothing is written or reported.
    form->SaveButtonClick(&form->SaveButton);  // cancelled
    EXPECT_TRUE(dialogs.boxes.empty());

    const std::string bad = dir.Path("bad.png");
    // The bad colour is reported after the file is chosen, and bad.png stays unwritten.
    form->BGColor.SetText("nocolour");
    dialogs.Then([&](TCommonDialog& d) { return ChooseFile(d, bad); });
    Command([&] { form->SaveButtonClick(&form->SaveButton); });
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "'nocolour' は整数ではありません.");
    EXPECT_TRUE(FileBytes(bad).empty());

    form->BGColor.SetText("clWhite");
    // The folder does not exist, so creating the file fails.
    const std::string unwritable = dir.Path("no-such-folder") + "\\out.png";
    dialogs.Then([&](TCommonDialog& d) { return ChooseFile(d, unwritable); });
    Command([&] { form->SaveButtonClick(&form->SaveButton); });
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    // The file and the system's reason (the path is not found).
    const std::string head = "ファイル " + unwritable + " を作成できません (";
    EXPECT_EQ(dialogs.boxes[1].text.substr(0, head.size()), head);
    EXPECT_NE(dialogs.boxes[1].text.find("Windows error 3)"), std::string::npos) << dialogs.boxes[1].text;
}

TEST_F(LoadSave, ColourDialogWritesNamesOrHex) {
    struct Case {
        const char* start;
        TColor chosen;
        const char* text;
    };
    // A colour with a name is written by that name (0x0000FF gives clRed), and one without as hex.
    // The dialog starts with the colour the text parses to, "255" included.
    const Case cases[] = {
        {"clWhite", 0x0000FF, "clRed"}, {"clRed", 0x0080FF00, "$0080FF00"}, {"255", clWhite, "clWhite"}};
    for (const auto& c : cases) {
        form->BGColor.SetText(c.start);
        TColor seen = -1;
        dialogs.Then([&](TCommonDialog& d) {
            auto& colour = dynamic_cast<TColorDialog&>(d);
            seen = colour.Color;
            colour.Color = c.chosen;
            return true;
        });
        form->BGColorButtonClick(&form->BGColor);
        EXPECT_EQ(seen, StringToColor(c.start));
        EXPECT_EQ(form->BGColor.Text(), c.text);
    }
    // No answer is queued: the dialog is cancelled and the text keeps the last case's clWhite.
    form->BGColorButtonClick(&form->BGColor);  // cancelled
    EXPECT_EQ(form->BGColor.Text(), "clWhite");
    form->BGColor.SetText("bad");
    const auto executed = dialogs.executed.size();
    // Text that does not parse shows an error box without running the dialog, and the text is left
    // as typed.
    Command([&] { form->BGColorButtonClick(&form->BGColor); });
    EXPECT_EQ(dialogs.executed.size(), executed);  // the dialog is not shown
    EXPECT_EQ(dialogs.boxes.back().text, "'bad' は整数ではありません.");
    EXPECT_EQ(form->BGColor.Text(), "bad");
}

TEST_F(LoadSave, BitmapsLoadThroughThePlugInFolder) {
    // The plug-in folder sits two levels above the executable's folder.
    const std::string plugins = ExtractFilePath(ExeFileName()) + "..\\..\\bin\\plugins\\";
    ASSERT_TRUE(DirectoryExists(plugins)) << plugins;
    form->plugin.LoadPlugIns(plugins);
    ASSERT_EQ(form->plugin.PicPlugInList().Count(), 2);  // ifbmp and ifwic
    TBitmap picture;
    // An 8-bit bitmap on disk is loaded as 24-bit with the same colours.
    picture.SetPixelFormat(TPixelFormat::pf8bit);
    picture.SetSize(4, 3);
    picture.SetPixel(1, 2, clRed);
    const std::string bmp = dir.Path("picture.bmp");
    {
        TFileStream file(bmp, TFileMode::fmCreate);
        picture.SaveToStream(file);
    }
    Open(form->SrcPathName, bmp);
    ASSERT_EQ(SrcBitmap->Width(), 4);
    EXPECT_EQ(SrcBitmap->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(SrcBitmap->Pixel(1, 2), clRed);
    EXPECT_EQ(SrcBitmap->Pixel(0, 0), picture.Pixel(0, 0));
    EXPECT_EQ(form->SrcPathName.Text(), bmp);
}

#ifdef QUIRN_TEST_PICTURES
// JPEG photos through the bundled folder's WIC plug-in: loaded, turned as
// their EXIF orientation says, compared.
TEST_F(LoadSave, PhotosLoadThroughTheBundledPlugIns) {
    form->plugin.LoadPlugIns(ExtractFilePath(ExeFileName()) + "..\\..\\bin\\plugins\\");
    const std::string photo = std::string(QUIRN_TEST_PICTURES) + "/jpeg-444.jpg";
    Open(form->SrcPathName, photo);
    ASSERT_EQ(SrcBitmap->Width(), 70);
    EXPECT_EQ(SrcBitmap->Height(), 46);
    EXPECT_EQ(form->SrcImage.Picture().Width(), 70);
    Open(form->DstPathName, std::string(QUIRN_TEST_PICTURES) + "/jpeg-exif6.jpg");
    ASSERT_EQ(DstBitmap->Width(), 46);
    EXPECT_EQ(DstBitmap->Height(), 70);
    Open(form->DstPathName, std::string(QUIRN_TEST_PICTURES) + "/jpeg-progressive.jpg");
    ASSERT_EQ(DstBitmap->Width(), 70);
    form->CompButtonClick(&form->CompButton);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_TRUE(form->ClipImage.Visible());
}
#endif
