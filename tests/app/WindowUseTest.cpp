// The main window as a user meets it, driven through real input and the
// real system dialogs: hints, the open dialog's preview, Enter in the
// ellipsis boxes, the plug-in folder, and the load and save paths that end
// in a message.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>

#include "PictureFiles.h"
#include "RealDialogs.h"
#include "TempDir.h"
#include "WindowFixture.h"
#include "components/GuiFixture.h"
#include "imaging/GdiHandles.h"
#include "platform/Handles_win.h"
#include "platform/files/IniFile.h"
#include "platform/Text.h"
#include "ui/Hints.h"

using namespace quirn;
using quirn::test::Pump;
using quirn::test::RunRealDialog;

namespace {

// Reads at most 1023 characters of the window's text. The buffer starts zeroed, so a failed read
// comes back as an empty string.
std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

// Returns the first descendant of parent, in EnumChildWindows order, whose control id equals id,
// or null when none does. The callback ends the walk by returning FALSE at the first match.
HWND FindById(HWND parent, int id) {
    struct Search {
        int id;
        HWND found;
        static BOOL CALLBACK Visit(HWND window, LPARAM data) {
            auto* s = reinterpret_cast<Search*>(data);
            if (::GetDlgCtrlID(window) != s->id) return TRUE;
            s->found = window;
            return FALSE;
        }
    } search{id, nullptr};
    ::EnumChildWindows(parent, &Search::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Works like FindById but matches the class name exactly, case included. Names are read into 64
// characters, so a longer class name is cut short and cannot match.
HWND FindByClass(HWND parent, const wchar_t* className) {
    struct Search {
        const wchar_t* name;
        HWND found;
        static BOOL CALLBACK Visit(HWND window, LPARAM data) {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (std::wstring(name) != s->name) return TRUE;
            s->found = window;
            return FALSE;
        }
    } search{className, nullptr};
    ::EnumChildWindows(parent, &Search::Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of the hint the application's tooltip shows now, or empty.
std::wstring ShownHint() {
    HWND tip = HintWindow().Handle();
    // A tooltip that has no window or is hidden reads as empty, so a hint that has faded out
    // counts as none.
    if (!tip || !::IsWindowVisible(tip)) return {};
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTM_GETCURRENTTOOLW fills tool with the tool now shown and returns zero when no tool is
    // current.
    if (!::SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) return {};
    wchar_t text[1024] = {};
    // TTM_GETTEXTW copies into the buffer that lpszText points at, up to the count in wParam,
    // which is the buffer's size.
    tool.lpszText = text;
    ::SendMessageW(tip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
    return text;
}

// Moves the mouse as the hardware does, to the middle of a window.
void MoveMouseOver(HWND window) {
    RECT r;
    ::GetWindowRect(window, &r);
    // Screen coordinates of the window's centre: a window from (100, 50) to (300, 150) gives (200,
    // 100).
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ::SetCursorPos(x, y);
    // The window under the pointer gets the move, as from the hardware.
    POINT client{x, y};
    ::ScreenToClient(window, &client);
    ::PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
    // Besides the posted message, a real input event moves the pointer through the input system.
    // MOUSEEVENTF_ABSOLUTE takes coordinates scaled to 0..65535 across the primary screen; on a
    // screen 1920 pixels wide, x = 960 becomes 960 * 65535 / 1919 = 32784.
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65535 / (::GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = y * 65535 / (::GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &input, sizeof input);
}

// Pumps messages until done() holds or about five seconds have passed.
template <class Done>
bool PumpUntil(Done&& done) {
    // 250 rounds with a 20 ms sleep give the five seconds. done() is checked right after each
    // ProcessMessages, so a condition that already holds returns before any sleep.
    for (int i = 0; i < 250; ++i) {
        Application().ProcessMessages();
        if (done()) return true;
        ::Sleep(20);
    }
    // One last check after the final sleep, so a condition reached during that sleep still counts.
    return done();
}

std::string IniValue(const std::string& key) {
    return TIniFile(ChangeFileExt(ExeFileName(), ".ini")).ReadString(GetWinUserName(), key, "<none>");
}

// Replaces the whole settings file with one section for the current user. The caller's lines must
// carry their own CRLF endings, and binary mode writes them unchanged.
void WriteSettings(const std::string& lines) {
    std::ofstream out(std::filesystem::u8path(ChangeFileExt(ExeFileName(), ".ini")), std::ios::binary);
    out << "[" << GetWinUserName() << "]\r\n" << lines;
}

// The build's plug-in folder, two levels above the test executable's folder.
std::string BuiltPlugins() { return ExtractFilePath(ExeFileName()) + "..\\..\\bin\\plugins"; }

// How many plug-ins the build puts in that folder (each one a picture plug-in).
int BuiltPluginCount() {
    int count = 0;
    // directory_iterator throws when the folder does not exist, so a missing build folder fails
    // the test instead of giving 0.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(BuiltPlugins())))
        if (entry.path().extension() == ".spi") ++count;
    return count;
}

// Each test starts with the window shown and in the foreground, so real input and focus reach it.
// dir gives each test its own temporary folder.
class WindowUse : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        Show();
    }
    void Show() {
        form->Show();
        ::ShowWindow(form->Handle(), SW_SHOW);
        ::SetForegroundWindow(form->Handle());
        Pump();
    }
    // Starts the window again, as at a new start with the settings written.
    void Restart(const std::string& settings) {
        // The old form is destroyed before the file is written, so whatever it does when it goes
        // happens first. The new form then starts from exactly these settings.
        form.reset();
        WriteSettings(settings);
        form = std::make_unique<TFQuirn>(nullptr);
        Show();
    }
    TempDir dir;
};

}  // namespace

TEST_F(WindowUse, TheMouseRestingOnAControlShowsItsHintAndAKeyHidesIt) {
    // The hint must appear within PumpUntil's time. The failure message reports how many tools the
    // hint window holds, which tells a missing registration from a hint that was only slow.
    MoveMouseOver(form->CompButton.Handle());
    ASSERT_TRUE(PumpUntil([] { return !ShownHint().empty(); }))
        << "no hint showed; tools: " << ::SendMessageW(HintWindow().Handle(), TTM_GETTOOLCOUNT, 0, 0);
    EXPECT_EQ(ShownHint(), L"画像の比較を行ないデータを抽出します。");
    // After Shift goes to the focused window, the hint must read as empty without any further
    // waiting.
    quirn::test::PressKey(::GetFocus(), VK_SHIFT);
    EXPECT_TRUE(ShownHint().empty());

    // A second control must still bring up its own hint after the first one was hidden by a key.
    MoveMouseOver(form->BGColor.Handle());
    ASSERT_TRUE(PumpUntil([] { return !ShownHint().empty(); })) << "no hint showed";
    EXPECT_EQ(ShownHint(), L"背景色として使用する色を指定することができます。");
}

TEST_F(WindowUse, MultiLineHintKeepsItsLines) {
    form->CompButton.SetHint("一行目\r\n二行目");
    MoveMouseOver(form->CompButton.Handle());
    ASSERT_TRUE(PumpUntil([] { return !ShownHint().empty(); }));
    EXPECT_EQ(ShownHint(), L"一行目\r\n二行目");
    RECT r;
    ::GetWindowRect(HintWindow().Handle(), &r);
    RECT oneLine = r;
    form->CompButton.SetHint("一行目二行目");
    // Two lines stand taller than one line of the same text would.
    MoveMouseOver(form->SrcPathName.Handle());
    // Leaving for another control and coming back makes the tooltip show the changed text;
    // PumpUntil waits until the single-line text appears.
    MoveMouseOver(form->CompButton.Handle());
    ASSERT_TRUE(PumpUntil([] { return ShownHint() == L"一行目二行目"; }));
    ::GetWindowRect(HintWindow().Handle(), &oneLine);
    EXPECT_GT(r.bottom - r.top, oneLine.bottom - oneLine.top);
}

// Focus is read right after SetUp's Show and Pump, with no input in between.
TEST_F(WindowUse, TheWindowOpensWithTheFocusInTheFirstField) { EXPECT_EQ(::GetFocus(), form->SrcPathName.Handle()); }

TEST_F(WindowUse, EnterInAnEmptyBoxLeavesNoLineBreakAndTheValueIsKept) {
    // For each box the text is cleared, Enter pressed and a value typed. If Enter had left a line
    // break in the box, Text would not equal 'clRed'.
    for (TEllipsesEdit* box : {&form->BGColor, &form->PluginFolder}) {
        // Tags each failure with the name of the box it came from.
        SCOPED_TRACE(box->Name());
        box->SetFocus();
        box->SetText("");
        Pump();
        quirn::test::PressKey(box->Handle(), VK_RETURN);
        quirn::test::TypeText(box->Handle(), L"clRed");
        EXPECT_EQ(box->Text(), "clRed");
    }
    // Closing the form writes the box values to the settings, which IniValue reads back from the
    // user's section.
    form->Close();
    EXPECT_EQ(IniValue("BGColor"), "clRed");
    EXPECT_EQ(IniValue("PluginFolder"), "clRed");
}

TEST_F(WindowUse, PastingLinesIntoABoxTakesTheFirstLine) {
    // Puts two lines on the clipboard as CF_UNICODETEXT. After SetClipboardData the system owns
    // the memory block, so it is not freed here.
    ASSERT_TRUE(::OpenClipboard(form->Handle()));
    ::EmptyClipboard();
    const std::wstring text = L"clBlue\r\nclRed";
    // The size counts the terminating null, which the copy below also writes.
    HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(::GlobalLock(data)));
    ::GlobalUnlock(data);
    ::SetClipboardData(CF_UNICODETEXT, data);
    ::CloseClipboard();
    form->BGColor.SetFocus();
    // Everything is selected so the paste replaces the current text; only the part before the CRLF
    // may arrive.
    form->BGColor.SelectAll();
    ::SendMessageW(form->BGColor.Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(form->BGColor.Text(), "clBlue");
}

TEST_F(WindowUse, OpenDialogPreviewsTheSelectedPicture) {
    // A red 40 x 20 picture; each time it is selected, the size label must read '40 × 20'.
    WritePng(dir.Path("b-wide.png"), 40, 20, clRed);
    // broken holds a few header bytes followed by text, so no picture can be decoded from it and
    // its size label must stay empty.
    std::string broken = "\x89PNG\r\n\x1A\n";
    broken += std::string("\0\0\0\x0DIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 25) + "garbage";
    std::ofstream(std::filesystem::u8path(dir.Path("a-broken.png")), std::ios::binary) << broken;
    // A header promising 65535 x 65535 pixels in a file of a few bytes.
    std::string huge = broken;
    // Writes eight bytes over offsets 16 to 23 of a copy of broken.
    huge.replace(16, 8, std::string("\0\0\xFF\xFF\0\0\xFF\xFF", 8));
    std::ofstream(std::filesystem::u8path(dir.Path("c-huge.png")), std::ios::binary) << huge;
    // The dialog opens in the temporary folder, so its list holds these three files.
    form->OpenPicture.InitialDir = dir.Path("");

    // Each step selects one file and waits for the size label to show that file's text. Putting
    // the broken file between two selections of the good one checks that the label is cleared and
    // then filled again.
    struct Step {
        const wchar_t* file;
        const wchar_t* size;
    };
    const Step steps[] = {
        {L"b-wide.png", L"40 × 20"}, {L"a-broken.png", L""}, {L"b-wide.png", L"40 × 20"}, {L"c-huge.png", L""}};
    std::size_t step = 0;
    bool selected = false;
    COLORREF middle = 0, top = 0, left = 0;
    // Turns the scripted answers off so the real system dialog runs; they are switched back on
    // once it closes.
    SetDialogScript(nullptr);
    RunRealDialog([&] { return form->OpenPicture.Execute(); },
                  [&](HWND dialog) -> int {
                      HWND list = FindByClass(dialog, L"SysListView32");
                      HWND size = FindById(dialog, TOpenPictureDialog::PreviewSizeId);
                      HWND image = FindById(dialog, TOpenPictureDialog::PreviewImageId);
                      // Early in the dialog's life these controls may not exist yet, so the call
                      // just returns 0 and waits.
                      if (!list || !size || !image) return 0;
                      if (!selected) {
                          // Index -1 in LVM_FINDITEMW searches from the first item. Index -1 in
                          // LVM_SETITEMSTATE applies the state to every item, so all items are
                          // cleared before the one target is selected and focused.
                          LVFINDINFOW find{};
                          find.flags = LVFI_STRING;
                          find.psz = steps[step].file;
                          const int item = static_cast<int>(
                              ::SendMessageW(list, LVM_FINDITEMW, -1, reinterpret_cast<LPARAM>(&find)));
                          if (item < 0) return 0;
                          LVITEMW state{};
                          state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                          state.state = 0;
                          ::SendMessageW(list, LVM_SETITEMSTATE, -1, reinterpret_cast<LPARAM>(&state));
                          state.state = LVIS_SELECTED | LVIS_FOCUSED;
                          ::SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
                          selected = true;
                          return 0;
                      }
                      // For the broken and huge files the expected text is empty, so those steps
                      // pass only once the label has been cleared after the good picture.
                      if (WindowText(size) != steps[step].size) return 0;
                      // Pixels are sampled only in the first step, which shows the red picture.
                      if (step == 0) {
                          // The pane draws itself into a bitmap of ours, as it does on the screen.
                          RECT r;
                          ::GetClientRect(image, &r);
                          TWindowDC screen(nullptr);
                          TMemoryDC dc(::CreateCompatibleDC(screen.get()));
                          TGdiBitmap bitmap(::CreateCompatibleBitmap(screen.get(), r.right, r.bottom));
                          TSelectObject select(dc.get(), bitmap.get());
                          ::SendMessageW(image, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
                          // Samples the centre, a point 2 pixels in from the left at mid-height,
                          // and a point 2 pixels down from the top at mid-width.
                          middle = ::GetPixel(dc.get(), r.right / 2, r.bottom / 2);
                          left = ::GetPixel(dc.get(), 2, r.bottom / 2);
                          top = ::GetPixel(dc.get(), r.right / 2, 2);
                      }
                      // Reset so that the next step selects its own file anew.
                      selected = false;
                      return ++step == std::size(steps) ? IDCANCEL : 0;
                  });
    // Scripted answers are back for the rest of the test, which reads the message boxes they
    // record.
    SetDialogScript(&dialogs);
    EXPECT_EQ(step, std::size(steps)) << "the pane did not show every step";
    // Scaled to the box's width, the twice-as-wide picture leaves the top
    // and bottom of the box empty.
    EXPECT_EQ(middle, RGB(255, 0, 0));
    EXPECT_EQ(left, RGB(255, 0, 0));
    EXPECT_NE(top, RGB(255, 0, 0));
}

TEST_F(WindowUse, ChoosingAPlugInFolderSetsTheFieldAndWarnsOfTheRestart) {
    // SHGetFolderPathW with CSIDL_SYSTEM gives the system folder, a folder that exists, to choose
    // in the browser.
    wchar_t system[MAX_PATH];
    ::SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, 0, system);
    const std::string folder = WideToUtf8(system);
    const auto choose = [&](HWND dialog) {
        // BFFM_SETSELECTIONW with wParam FALSE takes an item id list rather than a path.
        // SendMessage returns only after the dialog has handled it, so the list can be freed right
        // away.
        LPITEMIDLIST item = ::ILCreateFromPathW(system);
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(item));
        ::ILFree(item);
        return IDOK;
    };
    RunRealDialog(
        [&] {
            // The click handler opens the folder browser itself; the lambda returns true because
            // the handler returns nothing.
            form->PluginFolderButtonClick(&form->PluginFolder);
            return true;
        },
        choose);
    // Both sides get a trailing delimiter and are compared without regard to case, so 'C:\X' and
    // 'c:\x\' count as equal.
    EXPECT_TRUE(SameText(IncludeTrailingPathDelimiter(form->PluginFolder.Text()), IncludeTrailingPathDelimiter(folder)))
        << form->PluginFolder.Text();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "再起動後に有効となります。");
    EXPECT_EQ(dialogs.boxes[0].caption, "警告");
    // The plug-in list stays empty because the fixture starts with no settings file.
    EXPECT_EQ(form->plugin.PicPlugInList().Count(), 0) << "the new folder counts only from the next start";

    // With a known value in the field, cancelling the browser must leave the value alone and show
    // no second box.
    form->PluginFolder.SetText("C:\\before");
    RunRealDialog(
        [&] {
            form->PluginFolderButtonClick(&form->PluginFolder);
            return true;
        },
        [](HWND) { return IDCANCEL; });
    EXPECT_EQ(form->PluginFolder.Text(), "C:\\before");
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

TEST_F(WindowUse, StartUpLoadsThePlugInsOfTheStoredFolder) {
    // Guards the cases below: with no built plug-ins, the first two cases would pass trivially
    // with 0.
    ASSERT_GT(BuiltPluginCount(), 0);
    // The folder with and without a trailing backslash must load every built plug-in; a missing
    // subfolder and an empty setting load none.
    const struct {
        std::string folder;
        int plugins;
    } cases[] = {{BuiltPlugins(), BuiltPluginCount()},
                 {BuiltPlugins() + "\\", BuiltPluginCount()},
                 {BuiltPlugins() + "\\missing", 0},
                 {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Each case restarts the window with only that one setting written.
        Restart("PluginFolder=" + c.folder + "\r\n");
        EXPECT_EQ(form->PluginFolder.Text(), c.folder);
        EXPECT_EQ(form->plugin.PicPlugInList().Count(), c.plugins);
    }
    // No case, not even the missing folder, may show a message box.
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(WindowUse, UnreadableFileAndPlugInRefusalAtTheWindow) {
    // Loads the test plug-ins from the QUIRN_TEST_PLUGINS folder, with a trailing delimiter added.
    form->plugin.LoadPlugIns(IncludeTrailingPathDelimiter(QUIRN_TEST_PLUGINS));
    ASSERT_GT(form->plugin.PicPlugInList().Count(), 0);
    const std::string a = dir.Path("a.png"), empty = dir.Path("empty.jpg"), locked = dir.Path("locked.png");
    WritePng(a, 4, 3, clRed);
    WritePng(locked, 4, 3, clBlue);
    // Accepted by the test plug-in, which then delivers no picture information.
    std::ofstream(std::filesystem::u8path(empty), std::ios::binary) << std::string("QDIB\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    // Scripts the next open dialog to answer with name, then clicks the source button through
    // Command, so that a thrown error ends in the error box that dialogs records.
    const auto open = [&](const std::string& name) {
        dialogs.Then([name](TCommonDialog& d) {
            dynamic_cast<TOpenDialog&>(d).FileName = name;
            return true;
        });
        Command([&] { form->PathNameButtonClick(&form->SrcPathName); });
    };
    // A good picture is loaded and shown first; both failures below must leave it as it is.
    open(a);
    form->ClipImage.Show();

    // The refusal names the plug-in and the call; nothing changes.
    open(empty);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(
        dialogs.boxes[0].text.find("qt_first.spi の GetPicture は画像を返しませんでした (情報ブロックがありません)"),
        std::string::npos)
        << dialogs.boxes[0].text;
    // MB_ICONMASK keeps only the icon bits, so the button and other flags do not matter here.
    EXPECT_EQ(dialogs.boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    // Cleared so that the locked-file check counts its boxes from zero.
    dialogs.boxes.clear();
    EXPECT_EQ(form->SrcPathName.Text(), a);
    EXPECT_EQ(SrcBitmap->Width(), 4);
    EXPECT_TRUE(form->ClipImage.Visible());

    // Share mode 0 opens the file exclusively, so the program cannot open it while held stays
    // open.
    HANDLE held = ::CreateFileW(Utf8ToWide(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    open(locked);
    ::CloseHandle(held);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "ファイル " + locked + " は開けません.");
    EXPECT_EQ(dialogs.boxes[0].flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(form->SrcPathName.Text(), a);
    // SrcBitmap still holds the red picture, not the blue one from the locked file.
    EXPECT_EQ(SrcBitmap->Pixel(0, 0), clRed);
    EXPECT_TRUE(form->ClipImage.Visible());
}

TEST_F(WindowUse, ColourChangedAfterTheComparisonIsTheTransparentOne) {
    const std::string a = dir.Path("a.png"), b = dir.Path("b.png"), out = dir.Path("out.png");
    WritePng(a, 4, 3, clBlue);
    WritePng(b, 4, 3, clBlue, 1, clLime);
    // Scripts the two open dialogs in turn, which fills the source and destination fields.
    for (const auto& [name, field] : {std::pair{a, &form->SrcPathName}, std::pair{b, &form->DstPathName}}) {
        dialogs.Then([n = name](TCommonDialog& d) {
            dynamic_cast<TOpenDialog&>(d).FileName = n;
            return true;
        });
        form->PathNameButtonClick(field);
    }
    // The comparison runs with the background colour as it starts; it changes to clRed only
    // afterwards, before the save.
    form->CompButtonClick(&form->CompButton);
    form->BGColor.SetText("clRed");
    dialogs.Then([&](TCommonDialog& d) {
        dynamic_cast<TOpenDialog&>(d).FileName = out;
        return true;
    });
    form->SaveButtonClick(&form->SaveButton);
    const std::string png = FileBytes(out);
    // The tRNS chunk is found by its type name. The 14 bytes compared start at its four-byte
    // length field, four bytes before the name.
    const std::size_t trns = png.find("tRNS");
    ASSERT_NE(trns, std::string::npos);
    EXPECT_EQ(png.substr(trns - 4, 14), std::string("\0\0\0\x06tRNS\0\xFF\0\0\0\0", 14));
}
