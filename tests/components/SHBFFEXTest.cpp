/*
 * Drives TSHBrowseForFolderEx through the real shell folder dialog. RunDialog arms a thread timer
 * and calls Execute; the dialog's modal loop then dispatches the timer to Tick, which finds this
 * thread's visible dialog, lets the test's action inspect it and posts a click on the button the
 * action names, which ends Execute. gAction, gActed and gTicks carry this between RunDialog and
 * Tick and are reset for each run. The tests check placement, disabling of the owner, the root and
 * starting selection, the returned path and name, and how OnSelectionChanged sets the status line
 * and OK button; that last check also calls BrowseCallback directly on a window that records its
 * messages.
 */
#include "components/SHBFFEX.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "GuiFixture.h"
#include "TempDir.h"
#include "platform/Handles_win.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

using namespace quirn;
using namespace quirn::test;

namespace {

// The classic folder dialog's controls.
constexpr int kTitleId = 0x3742, kStatusId = 0x3743, kTreeId = 0x3741;

// What a test does with the open dialog: look at it, then name the button
// to press (IDOK or IDCANCEL).
using TDialogAction = std::function<int(HWND dialog)>;

// Set by RunDialog and called once by Tick when the dialog is found.
TDialogAction gAction;
// Set by Tick only once it has found the dialog and run the action; RunDialog expects it to be
// true after Execute returns.
bool gActed = false;
// Counts ticks that found no dialog; at 50 ms each, 100 ticks give up after about 5 seconds.
int gTicks = 0;

BOOL CALLBACK FindDialogWindow(HWND window, LPARAM out) {
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    // #32770 is the system dialog class; hidden dialogs are skipped, so only the one on screen is
    // taken.
    if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    // Returning FALSE stops the enumeration at the first match.
    return FALSE;
}

HWND FindDialog() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindDialogWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs in the dialog's own message loop once the dialog shows; gives up
// (with a failure) after a few seconds, pressing nothing.
void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = FindDialog();
    if (!dialog && ++gTicks < 100) return;
    ::KillTimer(nullptr, id);
    if (!dialog) {
        ADD_FAILURE() << "the dialog did not show";
        return;
    }
    gActed = true;
    // The click is posted rather than sent, so Tick returns before the dialog handles it;
    // WM_COMMAND with BN_CLICKED and the button's handle matches a real click.
    const int button = gAction(dialog);
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, button)));
}

bool RunDialog(TSHBrowseForFolderEx& browser, TDialogAction action) {
    gAction = std::move(action);
    gActed = false;
    gTicks = 0;
    ::SetTimer(nullptr, 0, 50, Tick);
    // Blocks until the posted button closes the dialog.
    const bool result = browser.Execute();
    EXPECT_TRUE(gActed);
    return result;
}

std::wstring Text(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

bool Shown(HWND control) { return (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

std::wstring TreeItemText(HWND dialog, UINT which) {
    HWND tree = ::GetDlgItem(dialog, kTreeId);
    wchar_t text[512] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    // which picks the item, such as TVGN_ROOT, or TVGN_CARET for the selection; the item's text is
    // read into a 512-character buffer.
    item.hItem = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, which, 0));
    item.pszText = text;
    item.cchTextMax = 512;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::wstring SpecialFolderName(int csidl) {
    LPITEMIDLIST list = nullptr;
    // An unknown folder gives an empty name instead of failing here.
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &list))) return {};
    SHFILEINFOW info{};
    ::SHGetFileInfoW(reinterpret_cast<LPCWSTR>(list), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
    ::CoTaskMemFree(list);
    return info.szDisplayName;
}

std::string SpecialFolderPath(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE);
    return WideToUtf8(path);
}

POINT TopLeft(HWND window) {
    RECT r{};
    ::GetWindowRect(window, &r);
    return {r.left, r.top};
}

class SHBFFEXTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The form is shown before the browser is made, so the dialog gets a shown form as its
        // owner.
        ShowForm();
        browser = &form->Make<TSHBrowseForFolderEx>();
    }
    void Select(HWND dialog, const std::string& path) {
        LPITEMIDLIST item = ::ILCreateFromPathW(Utf8ToWide(path).c_str());
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(item));
        ::ILFree(item);
    }
    TSHBrowseForFolderEx* browser = nullptr;
};

TEST_F(SHBFFEXTest, DefaultsOpenOnTheDrivesUnderTheDesktopAtTheOwnersClientOrigin) {
    POINT origin{0, 0};
    ::ClientToScreen(form->Handle(), &origin);
    const bool chosen = RunDialog(*browser, [&](HWND dialog) {
        const POINT at = TopLeft(dialog);
        EXPECT_EQ(at.x, origin.x);
        EXPECT_EQ(at.y, origin.y);
        EXPECT_EQ(::GetWindow(dialog, GW_OWNER), Application().Handle());
        // The application window is disabled while the dialog runs and enabled again once Execute
        // returns.
        EXPECT_FALSE(::IsWindowEnabled(Application().Handle()));
        EXPECT_EQ(TreeItemText(dialog, TVGN_ROOT), SpecialFolderName(CSIDL_DESKTOP));
        EXPECT_EQ(TreeItemText(dialog, TVGN_CARET), SpecialFolderName(CSIDL_DRIVES));
        // The drives are no file-system folder: they cannot be confirmed.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, IDOK)));
        EXPECT_FALSE(Shown(::GetDlgItem(dialog, kStatusId)));
        return IDCANCEL;
    });
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(::IsWindowEnabled(Application().Handle()));
}

TEST_F(SHBFFEXTest, AChosenFolderIsReturnedAndACancelClearsIt) {
    // A folder of long standing: Wine's dialog may not yet see one made just now.
    const std::string folder = SpecialFolderPath(CSIDL_SYSTEM);
    browser->Caption = "Susie Plugin Folder";
    EXPECT_TRUE(RunDialog(*browser, [&](HWND dialog) {
        EXPECT_EQ(Text(::GetDlgItem(dialog, kTitleId)), L"Susie Plugin Folder");
        Select(dialog, folder);
        return IDOK;
    }));
    EXPECT_TRUE(SameText(browser->FolderPath(), folder)) << browser->FolderPath();
    EXPECT_FALSE(browser->DisplayName().empty());

    // A cancel empties both the path and the name, even after a folder was selected and a result
    // was kept from the previous run.
    EXPECT_FALSE(RunDialog(*browser, [&](HWND dialog) {
        Select(dialog, folder);
        return IDCANCEL;
    }));
    EXPECT_EQ(browser->FolderPath(), "");
    EXPECT_EQ(browser->DisplayName(), "");
}

TEST_F(SHBFFEXTest, ManualNamesFallBackToTheDesktop) {
    TempDir dir;
    const std::string folder = SpecialFolderPath(CSIDL_SYSTEM);
    const std::string file = dir.Path("picture.png");
    std::ofstream(std::filesystem::u8path(file)) << "x";
    auto chosenAtOnce = [&](TSelectFolder start, const std::string& name) {
        browser->SelectFolder = start;
        browser->SelectFolderName = name;
        // Presses OK at once, so the result is whatever the dialog selected at the start.
        EXPECT_TRUE(RunDialog(*browser, [](HWND) { return IDOK; }));
        return browser->FolderPath();
    };
    // Whatever the shell selects for the desktop is what a name that cannot
    // be used gives.
    const std::string desktop = chosenAtOnce(TSelectFolder::sfDesktop, "");
    EXPECT_TRUE(SameText(chosenAtOnce(TSelectFolder::sfManual, folder), folder));
    // A file, a missing folder and an empty name all fall back to the desktop result.
    for (const std::string& name : {file, dir.Path("missing"), std::string()}) {
        EXPECT_EQ(chosenAtOnce(TSelectFolder::sfManual, name), desktop) << name;
    }
    // Names count only with sfManual.
    EXPECT_EQ(chosenAtOnce(TSelectFolder::sfDesktop, folder), desktop);

    // The root: the named folder, or the desktop for an empty name.
    browser->SelectFolder = TSelectFolder::sfDesktop;
    browser->RootFolder = TRootFolder::rfManual;
    for (const std::string& name : {folder, std::string()}) {
        browser->RootFolderName = name;
        RunDialog(*browser, [&](HWND dialog) {
            const std::wstring root = TreeItemText(dialog, TVGN_ROOT);
            if (name.empty()) EXPECT_EQ(root, SpecialFolderName(CSIDL_DESKTOP));
            else EXPECT_TRUE(SameText(WideToUtf8(root), ExtractFileName(folder))) << WideToUtf8(root);
            return IDCANCEL;
        });
    }
}

TEST_F(SHBFFEXTest, StatusLineShowsTheSelectedPathWhateverTheEventSays) {
    const std::string folder = SpecialFolderPath(CSIDL_SYSTEM);
    // With the path option set, the status line shows the selected path and ignores the showText
    // the event sets.
    browser->Options = sboReturnOnlyFSDirs | sboStatusTextAndShowPath | sboStatusText;
    std::vector<std::string> paths;
    HWND shown = nullptr;
    browser->OnSelectionChanged = [&](TComponent* sender, HWND wnd, const std::string& path, std::string& showText,
                                      TOKButtonState& ok) {
        EXPECT_EQ(sender, browser);
        // Each call starts with an empty showText and obsNone, whatever the previous call set.
        EXPECT_EQ(showText, "");
        EXPECT_EQ(ok, TOKButtonState::obsNone);
        shown = wnd;
        paths.push_back(path);
        showText = "from the event";
    };
    RunDialog(*browser, [&](HWND dialog) {
        HWND status = ::GetDlgItem(dialog, kStatusId);
        EXPECT_TRUE(Shown(status));
        Select(dialog, folder);
        EXPECT_EQ(Text(status), Utf8ToWide(folder));
        EXPECT_EQ(shown, dialog);
        return IDCANCEL;
    });
    ASSERT_FALSE(paths.empty());
    EXPECT_TRUE(SameText(paths.back(), folder));
}

// What the callback tells the dialog: recorded by a stand-in dialog window.
struct TSent {
    UINT msg;
    LPARAM lParam;
    std::wstring text;
};
std::vector<TSent> gSent;

LRESULT CALLBACK RecordingProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The BFFM messages sent to the dialog are numbered from WM_USER, so this range catches them
    // and answers each with 0.
    if (msg >= WM_USER && msg < WM_USER + 200) {
        // The status text is copied at once, because its pointer is valid only while the message
        // is being sent.
        gSent.push_back({msg, lParam, msg == BFFM_SETSTATUSTEXTW ? reinterpret_cast<const wchar_t*>(lParam) : L""});
        return 0;
    }
    return ::DefWindowProcW(window, msg, wParam, lParam);
}

TEST_F(SHBFFEXTest, TheEventSetsTheStatusTextAndTheOKButton) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuirnTest.BrowseDialog";
    ::RegisterClassW(&wc);
    // A popup window of this class receives whatever BrowseCallback sends to the dialog handle it
    // is given.
    TWindowHandle dialog(
        ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr));
    TempDir dir;
    // The temporary folder's own item list, passed as the selection of BFFM_SELCHANGED.
    LPITEMIDLIST item = ::ILCreateFromPathW(Utf8ToWide(dir.Path("")).c_str());
    ASSERT_NE(item, nullptr);

    struct Case {
        TOKButtonState ok;
        int enable;  // the LParam of BFFM_ENABLEOK, or -1 for none sent
    };
    for (const Case c :
         {Case{TOKButtonState::obsNone, -1}, Case{TOKButtonState::obsEnable, 1}, Case{TOKButtonState::obsDisable, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.ok));
        std::string seenPath;
        browser->OnSelectionChanged = [&](TComponent*, HWND, const std::string& path, std::string& showText,
                                          TOKButtonState& ok) {
            seenPath = path;
            showText = "状態 " + path;
            ok = c.ok;
        };
        gSent.clear();
        // lpData carries the component, as the shell passes it back; the callback returns 0.
        EXPECT_EQ(TSHBrowseForFolderEx::BrowseCallback(dialog.get(), BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item),
                                                       reinterpret_cast<LPARAM>(browser)),
                  0);
        EXPECT_TRUE(SameText(seenPath, dir.Path(""))) << seenPath;
        ASSERT_GE(gSent.size(), 1u);
        // The first message sets the status text to exactly the showText the event wrote.
        EXPECT_EQ(gSent[0].msg, static_cast<UINT>(BFFM_SETSTATUSTEXTW));
        EXPECT_EQ(gSent[0].text, Utf8ToWide("状態 " + seenPath));
        // obsNone sends nothing more; obsEnable and obsDisable add BFFM_ENABLEOK with an lParam of
        // 1 or 0.
        if (c.enable < 0) {
            EXPECT_EQ(gSent.size(), 1u);
        } else {
            ASSERT_EQ(gSent.size(), 2u);
            EXPECT_EQ(gSent[1].msg, static_cast<UINT>(BFFM_ENABLEOK));
            EXPECT_EQ(gSent[1].lParam, c.enable);
        }
    }
    // Any other message of the dialog clears the status line; without the
    // component nothing is sent at all.
    gSent.clear();
    TSHBrowseForFolderEx::BrowseCallback(dialog.get(), BFFM_VALIDATEFAILEDW, 0, reinterpret_cast<LPARAM>(browser));
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].text, L"");
    gSent.clear();
    TSHBrowseForFolderEx::BrowseCallback(dialog.get(), BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item), 0);
    EXPECT_TRUE(gSent.empty());
    ::ILFree(item);
}

TEST_F(SHBFFEXTest, PlacementFollowsShowStyle) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    browser->ShowStyle = TShowStyle::ssCenterScreen;
    RunDialog(*browser, [&](HWND dialog) {
        RECT r{};
        ::GetWindowRect(dialog, &r);
        // Centred across the work area and a third of the way down; a 1920 by 1040 work area and a
        // 320 by 400 dialog give left 800 and top 213.
        EXPECT_EQ(r.left, ((work.right - work.left) - (r.right - r.left)) / 2);
        EXPECT_EQ(r.top, ((work.bottom - work.top) - (r.bottom - r.top)) / 3);
        return IDCANCEL;
    });

    // Left where the shell puts it: with ssNone, and with ssClient when the
    // owner is no form.
    POINT shellPlace{};
    browser->ShowStyle = TShowStyle::ssNone;
    RunDialog(*browser, [&](HWND dialog) {
        shellPlace = TopLeft(dialog);
        return IDCANCEL;
    });
    // With no owner there is no form, so the default placement must leave the dialog where ssNone
    // left it.
    TSHBrowseForFolderEx unowned(nullptr);
    RunDialog(unowned, [&](HWND dialog) {
        const POINT at = TopLeft(dialog);
        EXPECT_EQ(at.x, shellPlace.x);
        EXPECT_EQ(at.y, shellPlace.y);
        return IDCANCEL;
    });
}

}  // namespace
