// Files dropped from the shell on the main window's picture 2 path field:
// only the first is loaded, into picture 2, and the extraction view is left
// as it was.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "app/ClipMain.h"
#include "platform/Text.h"

using namespace quirn;
using namespace quirn::test;

namespace {

// Builds the memory block a shell drop carries: a DROPFILES header, then the wide names, each
// ending in a null, with one extra null closing the list; for the names "a" and "bc" that is
// L"a\0bc\0\0", 6 characters after the header.
HGLOBAL MakeDrop(const std::vector<std::string>& names, POINT point) {
    std::wstring list;
    for (const auto& name : names) list += Utf8ToWide(name) + L'\0';
    list += L'\0';
    HGLOBAL drop = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* header = static_cast<DROPFILES*>(::GlobalLock(drop));
    // pFiles is the offset from the start of the block to the list, which begins right after the
    // header, at header + 1.
    header->pFiles = sizeof(DROPFILES);
    header->pt = point;
    header->fWide = TRUE;
    std::copy(list.begin(), list.end(), reinterpret_cast<wchar_t*>(header + 1));
    ::GlobalUnlock(drop);
    return drop;
}

// Copies a picture from the corpus into the temporary folder and returns the copy's path, so the
// test works only on files it owns.
std::string CopyOfCorpusPicture(const TempDir& dir, const std::string& name) {
    const std::string path = dir.Path(name);
    std::filesystem::copy_file(std::filesystem::u8path(std::string(QUIRN_CORPUS_DIR) + "/pngsuite/" + name),
                               std::filesystem::u8path(path));
    return path;
}

TEST(MainWindowDrop, ThreeFilesOnPicture2LoadOnlyTheFirstAndKeepTheExtractionView) {
    Application().Initialize();
    ScriptedDialogs dialogs;
    TempDir dir;
    const std::vector<std::string> files = {CopyOfCorpusPicture(dir, "basn2c08.png"),
                                            CopyOfCorpusPicture(dir, "basn0g08.png"),
                                            CopyOfCorpusPicture(dir, "basn3p08.png")};
    auto form = std::make_unique<TFQuirn>(nullptr);
    form->Show();
    ::ShowWindow(form->Handle(), SW_SHOW);
    Pump();
    form->ClipImage.Show();
    // The form description's end registered both path fields with the shell.
    for (TEllipsesEdit* field : {&form->SrcPathName, &form->DstPathName})
        EXPECT_TRUE(::GetWindowLongW(field->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << field->Name();

    HGLOBAL drop = MakeDrop(files, {20, 8});
    ::PostMessageW(form->DstPathName.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    Pump();

    // The drop must not have raised any message box.
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(::GlobalSize(drop), 0u) << "the drop was not finished";
    EXPECT_EQ(form->DstPathName.Text(), files[0]);
    EXPECT_EQ(form->SrcPathName.Text(), "");
    // Only the first file reached DstBitmap, as a 32 by 32 24-bit picture; SrcBitmap and the other
    // field stay empty.
    ASSERT_FALSE(DstBitmap->Empty());
    EXPECT_EQ(DstBitmap->Width(), 32);
    EXPECT_EQ(DstBitmap->Height(), 32);
    EXPECT_EQ(DstBitmap->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_TRUE(SrcBitmap->Empty());
    EXPECT_TRUE(form->ClipImage.Visible());
}

}  // namespace
