/*
 * Routes every message box and common dialog either to an installed TDialogScript or to the real
 * Windows dialog. ShowMessageBox and TCommonDialog::Execute check the script pointer first and
 * fall back to Windows only when the script gives no answer. Real dialogs get an owner window from
 * DialogOwner. The file and colour dialogs copy their fields into the Win32 structures and copy
 * results back only when the user confirms.
 */
#include "ui/Dialogs.h"

#include <vector>

#include "platform/Text.h"
#include "ui/Forms.h"

namespace quirn {

namespace {
// Not owned here; set to null to show real dialogs again.
TDialogScript* gScript = nullptr;

// Uses the main form only when its window exists and is visible, for example after Run has shown
// it; otherwise the application window owns the box.
HWND DialogOwner() {
    TCustomForm* main = Application().MainForm();
    if (main && main->HandleAllocated() && ::IsWindowVisible(main->Handle())) return main->Handle();
    return Application().Handle();
}
}  // namespace

void SetDialogScript(TDialogScript* script) { gScript = script; }
TDialogScript* DialogScript() { return gScript; }

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    if (gScript) {
        // An empty optional means the script passes on this box, so the real one is shown.
        if (auto answer = gScript->MessageBox(text, caption, flags)) return *answer;
    }
    // Every real box gets MB_TASKMODAL, and the UTF-8 text and caption are converted to wide
    // strings.
    return ::MessageBoxW(owner, Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), flags | MB_TASKMODAL);
}

int MessageDlg(const std::string& text, TMsgDlgType type) {
    // The defaults serve mtError, whose case leaves them unchanged.
    const char* caption = "エラー";
    UINT icon = MB_ICONERROR;
    switch (type) {
        case TMsgDlgType::mtWarning:
            caption = "警告";
            icon = MB_ICONWARNING;
            break;
        case TMsgDlgType::mtError: break;
        case TMsgDlgType::mtInformation:
            caption = "情報";
            icon = MB_ICONINFORMATION;
            break;
        case TMsgDlgType::mtConfirmation:
            caption = "確認";
            icon = MB_ICONQUESTION;
            break;
    }
    // The result is the button code, IDOK for this single-button box.
    return ShowMessageBox(DialogOwner(), text, caption, MB_OK | icon);
}

void ShowMessage(const std::string& text) { ShowMessageBox(DialogOwner(), text, Application().Title(), MB_OK); }

bool TCommonDialog::Execute() {
    if (gScript) {
        if (auto answer = gScript->Execute(*this)) return *answer;
    }
    // ExecuteDialog is the per-dialog virtual that builds and runs the Win32 dialog.
    return ExecuteDialog(DialogOwner());
}

bool TOpenDialog::ExecuteDialog(HWND owner) {
    // "Text|*.txt|All|*.*" becomes "Text\0*.txt\0All\0*.*\0\0". The API wants NUL-separated pairs
    // ended by an empty string.
    std::wstring filter = Utf8ToWide(Filter);
    for (wchar_t& c : filter)
        if (c == L'|') c = L'\0';
    filter.append(2, L'\0');
    // Holds 32768 wide characters, zero-filled. The initial name is cut to size-1, so a
    // terminating NUL always remains.
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring initial = Utf8ToWide(FileName);
    initial.copy(name.data(), std::min(initial.size(), name.size() - 1));
    const std::wstring ext = Utf8ToWide(DefaultExt);
    const std::wstring folder = Utf8ToWide(InitialDir);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    // Empty strings are passed as null so the system uses its own default.
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags =
        OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR | (FileMustExist ? OFN_FILEMUSTEXIST : 0);
    // Runs last, so a derived dialog can override any field set above.
    Customize(ofn);
    const BOOL ok = FSave ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn);
    // On cancel or error, FileName and FilterIndex keep their old values.
    if (!ok) return false;
    FileName = WideToUtf8(name.data());
    FilterIndex = static_cast<int>(ofn.nFilterIndex);
    return true;
}

bool TColorDialog::ExecuteDialog(HWND owner) {
    // Static, so one set of custom colours is shared by every colour dialog and kept between
    // calls.
    static COLORREF custom[16] = {};
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = static_cast<COLORREF>(ColorToRGB(Color));
    cc.lpCustColors = custom;
    // Each option bit maps to one flag. For example, Options 9 (cdFullOpen | cdAnyColor) gives
    // CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR.
    cc.Flags = CC_RGBINIT | ((Options & cdFullOpen) ? CC_FULLOPEN : 0) |
               ((Options & cdPreventFullOpen) ? CC_PREVENTFULLOPEN : 0) | ((Options & cdShowHelp) ? CC_SHOWHELP : 0) |
               ((Options & cdAnyColor) ? CC_ANYCOLOR : 0);
    if (!::ChooseColorW(&cc)) return false;
    Color = static_cast<TColor>(cc.rgbResult);
    return true;
}

}  // namespace quirn
