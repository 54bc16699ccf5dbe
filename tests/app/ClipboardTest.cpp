// Pictures to and from the clipboard through the previews' context menus
// and Ctrl+V in the path fields, against what other programs put there and
// read from it.
#include <windows.h>

#include <cstring>
#include <fstream>

#include "MenuScript.h"
#include "PictureFiles.h"
#include "TempDir.h"
#include "ViewTestSupport.h"
#include "WindowFixture.h"
#include "app/PictureClipboard.h"
#include "imaging/PackedDib.h"
#include "platform/StringList.h"
#include "platform/Text.h"

using namespace quirn;
using namespace quirn::test;

namespace {

// The clipboard emptied, then given each (format, bytes) pair.
void FillClipboard(const std::vector<std::pair<UINT, std::string>>& entries) {
    // ASSERT_TRUE inside a void function only returns from this function; the test itself goes on.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    for (const auto& [format, bytes] : entries) {
        // Clipboard data has to be movable global memory; once SetClipboardData succeeds, the
        // system owns the block, so it is not freed here.
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(::GlobalLock(memory), bytes.data(), bytes.size());
        ::GlobalUnlock(memory);
        ::SetClipboardData(format, memory);
    }
    ::CloseClipboard();
}

std::string ClipboardBytes(UINT format) {
    std::string bytes;
    // The result is "" when the clipboard cannot be opened or does not hold the format.
    if (!::OpenClipboard(nullptr)) return bytes;
    if (HGLOBAL memory = ::GetClipboardData(format)) {
        // GlobalSize can report more than was allocated, so the bytes may have trailing padding.
        bytes.assign(static_cast<const char*>(::GlobalLock(memory)), ::GlobalSize(memory));
        ::GlobalUnlock(memory);
    }
    ::CloseClipboard();
    return bytes;
}

// The path under which the machine Wine runs on sees a file.
std::string UnixPath(const std::string& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    // This export exists only under Wine; elsewhere the lookup gives null, UnixPath returns "" and
    // the ImageMagick check is skipped.
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixName) return {};
    char* name = unixName(Utf8ToWide(path).c_str());
    std::string result = name ? name : "";
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

// Runs a shell command of the machine Wine runs on and returns what it
// printed: ImageMagick there reads PNG files through libpng. Wine gives no
// handle that waits for such a process, so its output file is awaited.
std::string RunHost(const std::string& command, const TempDir& dir) {
    const std::string out = dir.Path("host-output.txt");
    const std::string unixOut = UnixPath(out);
    // Output goes to a .part file that is renamed only when the command has finished, so the file
    // appearing means it is complete.
    std::wstring line = L"/bin/sh -c \"" + Utf8ToWide(command) + L" > '" + Utf8ToWide(unixOut) + L".part'; mv '" +
                        Utf8ToWide(unixOut) + L".part' '" + Utf8ToWide(unixOut) + L"'\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return "cannot start";
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // The wait is at most 600 × 50 ms, which is 30 seconds; after a timeout FileBytes reads a
    // missing file and returns "".
    for (int i = 0; i < 600 && !std::filesystem::exists(std::filesystem::u8path(out)); ++i) ::Sleep(50);
    return FileBytes(out);
}

// Only the size and the colour of each pixel are compared, not the pixel format.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

class Clipboard : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        form->Show();
        ::ShowWindow(form->Handle(), SW_SHOW);
        // The clipboard is emptied so that no test sees what an earlier test or another program
        // left there.
        FillClipboard({});
    }
    void Drop(const std::string& file, TComponent& target) {
        TStringList files;
        files.Add(file);
        Command([&] { form->DropSetDstFileDrop(&target, files, 0, 0); });
    }
    void Choose(const std::string& item, TControl& preview) {
        // The item is set before the right click opens the preview's menu, so the scripted menu
        // can pick it.
        menus.choose = item;
        RightClick(preview);
    }
    TempDir dir;
    MenuScript menus;
};

TEST_F(Clipboard, CopyThenPasteGivesTheSameWorkingBitmapNamedAsFromTheClipboard) {
    TBitmap pattern;
    PatternBitmap(pattern, 37, 23);  // rows padded to 4 bytes
    TPNGObject png;
    png.Assign(pattern);
    png.SaveToFile(dir.Path("p.png"));
    Drop(dir.Path("p.png"), form->DropSetSrc);
    Choose("コピー", form->SrcImage);
    EXPECT_FALSE(ClipboardBytes(CF_DIB).empty());
    EXPECT_FALSE(ClipboardBytes(PngClipboardFormat()).empty());

    Choose("貼り付け", form->DstImage);
    EXPECT_TRUE(SamePixels(*DstBitmap, *SrcBitmap));
    EXPECT_EQ(DstBitmap->PixelFormat(), TPixelFormat::pf24bit);
    // A pasted picture is named by this placeholder, and the path of the other picture stays as it
    // was.
    EXPECT_EQ(form->DstPathName.Text(), "(クリップボード)");
    EXPECT_EQ(form->DstImage.Picture().Width(), 37);
    EXPECT_EQ(form->SrcPathName.Text(), dir.Path("p.png"));
    EXPECT_TRUE(menus.boxes.empty());

    // The comparison takes the pasted picture as a loaded one.
    form->CompButtonClick(&form->CompButton);
    EXPECT_TRUE(SamePixels(*ClipBitmap, *SrcBitmap));
}

TEST_F(Clipboard, ExtractionGoesOutAsAPngWithItsTransparentColourThatLibpngReads) {
    // The two files differ only in column 1, so the extraction keeps that column and fills the
    // rest with the background colour.
    WritePng(dir.Path("a.png"), 5, 4, clBlue, 1, clRed);
    WritePng(dir.Path("b.png"), 5, 4, clBlue, 1, clLime);
    Drop(dir.Path("a.png"), form->DropSetSrc);
    Drop(dir.Path("b.png"), form->DropSetDst);
    form->BGColor.SetText("clYellow");
    form->CompButtonClick(&form->CompButton);
    Choose("コピー", form->ClipImage);
    const std::string png = ClipboardBytes(PngClipboardFormat());
    ASSERT_FALSE(png.empty());
    std::ofstream(std::filesystem::u8path(dir.Path("clip.png")), std::ios::binary) << png;
    // The 14 bytes compared start at the chunk's 4-byte length before "tRNS" and go on through its
    // 6 data bytes.
    const std::size_t trns = png.find("tRNS");
    ASSERT_NE(trns, std::string::npos);
    EXPECT_EQ(png.substr(trns - 4, 14), std::string("\0\0\0\x06tRNS\0\xFF\0\xFF\0\0", 14));  // yellow
    // And the DIB beside it holds the same pixels for programs that read bitmaps.
    const std::string dib = ClipboardBytes(CF_DIB);
    TBitmap fromDib;
    ASSERT_TRUE(ReadPackedDib(dib.data(), dib.size(), fromDib));
    EXPECT_TRUE(SamePixels(fromDib, *ClipBitmap));
    // ImageMagick through libpng: the key colour is transparent, the rest opaque.
    const std::string file = UnixPath(dir.Path("clip.png"));
    if (file.empty()) GTEST_SKIP() << "ImageMagick is reached only from under Wine";
    // The expected answer is that pixel (1,0), the differing column, is fully transparent and
    // pixel (0,0) is opaque blue.
    EXPECT_EQ(RunHost("convert '" + file + "' -format '%[pixel:p{1,0}] %[pixel:p{0,0}]' info:", dir),
              "srgba(0,0,0,0) srgba(0,0,255,1)");
}

TEST_F(Clipboard, PastesWhatOtherProgramsPutThere) {
    TBitmap pattern;
    PatternBitmap(pattern, 6, 5);
    std::vector<std::uint8_t> dib = PackedDibOf(pattern);
    // A 32-bit top-down DIBV5 as screenshot tools write it.
    std::string v5(124, '\0');
    // A negative height marks the rows as stored top first; offset 12 holds the plane count and
    // offset 14 the bit count, and the other fields of the 124-byte header stay zero.
    const std::int32_t header[] = {124, 6, -5};
    std::memcpy(v5.data(), header, sizeof header);
    v5[12] = 1;
    v5[14] = 32;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const TColor c = pattern.Pixel(x, y);
            // Each pixel takes four bytes, with an opaque 0xFF alpha last: 6 × 5 × 4 = 120 bytes
            // after the header.
            v5 += {static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 8) & 0xFF), static_cast<char>(c & 0xFF),
                   '\xFF'};
        }
    TPNGObject png;
    png.Assign(pattern);
    TMemoryStream stream;
    png.SaveToStream(stream);
    const std::string pngBytes(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    // Each case puts one format alone on the clipboard, so each paste has to come from that
    // format.
    const std::vector<std::pair<UINT, std::string>> cases[] = {
        {{CF_DIB, std::string(dib.begin(), dib.end())}},
        {{CF_DIBV5, v5}},
        {{PngClipboardFormat(), pngBytes}},
    };
    for (const auto& entries : cases) {
        SCOPED_TRACE(entries[0].first);
        // The picture is freed first, so a paste that failed would show as an empty bitmap rather
        // than the last case's pixels.
        DstBitmap->FreeImage();
        FillClipboard(entries);
        Choose("貼り付け", form->DstImage);
        EXPECT_TRUE(menus.Enabled("貼り付け"));
        EXPECT_TRUE(SamePixels(*DstBitmap, pattern));
    }
}

TEST_F(Clipboard, NothingToPasteChangesNothingAndGreysTheItem) {
    WritePng(dir.Path("a.png"), 3, 2, clRed);
    Drop(dir.Path("a.png"), form->DropSetSrc);
    // An empty clipboard greys the item; bytes that are not a bitmap leave it enabled, but the
    // paste changes nothing.
    const std::vector<std::pair<UINT, std::string>> cases[] = {{}, {{CF_DIB, "not a bitmap"}}};
    for (const auto& entries : cases) {
        FillClipboard(entries);
        Choose("貼り付け", form->SrcImage);
        EXPECT_EQ(menus.Enabled("貼り付け"), !entries.empty());
        EXPECT_EQ(SrcBitmap->Width(), 3);
        EXPECT_EQ(form->SrcPathName.Text(), dir.Path("a.png"));
    }
    FillClipboard({});
    Choose("コピー", form->DstImage);  // picture 2 is empty
    EXPECT_FALSE(menus.Enabled("コピー"));
    EXPECT_FALSE(menus.Enabled("拡大表示"));
    EXPECT_TRUE(menus.boxes.empty());
}

TEST_F(Clipboard, CtrlVInAPathFieldPastesAPictureOnlyWhenThereIsNoText) {
    TBitmap pattern;
    PatternBitmap(pattern, 4, 4);
    const std::vector<std::uint8_t> dib = PackedDibOf(pattern);
    HWND field = form->DstPathName.Handle();
    const auto ctrlV = [&] {
        ::SetFocus(field);
        THeldKeys ctrl({VK_CONTROL});
        PressKey(field, 'V');
    };
    const std::wstring text = L"typed.png";
    // The text is copied with its terminating null: (9 + 1) × sizeof(wchar_t) bytes.
    std::string utf16(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
    FillClipboard({{CF_UNICODETEXT, utf16}, {CF_DIB, std::string(dib.begin(), dib.end())}});
    // With text on the clipboard, Ctrl+V pastes the text into the field and leaves the picture
    // alone.
    ctrlV();
    EXPECT_EQ(form->DstPathName.Text(), "typed.png");
    EXPECT_TRUE(DstBitmap->Empty());

    FillClipboard({{CF_DIB, std::string(dib.begin(), dib.end())}});
    ctrlV();
    EXPECT_EQ(form->DstPathName.Text(), "(クリップボード)");
    EXPECT_TRUE(SamePixels(*DstBitmap, pattern));
    // Pasting into the second field loads only picture 2; picture 1 stays empty.
    EXPECT_TRUE(SrcBitmap->Empty());
}

}  // namespace
