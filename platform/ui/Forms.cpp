/*
 * Provides the form windows and the application object for Win32. The application registers and
 * creates a hidden tool window that owns every form, runs the message loop and shows exceptions in
 * message boxes. ProcessMessage offers each message first to the form at the root of its target
 * window, so a Tab or Alt+letter that the form takes is never dispatched. Closing the main form
 * calls Terminate, which ends Run both by a flag and by a posted WM_QUIT. Application() returns
 * the single TApplication, built on first use.
 */
#include "platform/ui/Forms.h"

#include <algorithm>

#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"

namespace quirn {

// Passes the exception now being handled to the application, so it belongs inside a catch block;
// an EAbort is dropped silently and anything else is shown.
void HandleCurrentException() { Application().HandleException(std::current_exception()); }

// ---- TCustomForm ------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    SetColor(clBtnFace);
    SetVisible(false);
    SetFontSpec(TFontSpec{});
}

TCustomForm::~TCustomForm() {
    Destroying();
    DestroyHandle();
    if (FFont) ::DeleteObject(FFont);
}

// The new font is created before the old one is deleted, so FFont never names a freed object; if
// creation fails, FFont becomes null.
void TCustomForm::SetFontSpec(const TFontSpec& font) {
    HFONT created = ::CreateFontW(font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, font.CharSet,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                  Utf8ToWide(font.Name).c_str());
    if (FFont) ::DeleteObject(FFont);
    FFont = created;
}

// Uses the same styles that CreateParams gives the window, so a 400 by 300 client area grows by
// exactly the frame and caption; the position is kept.
void TCustomForm::SetClientSize(int width, int height) {
    TCreateParams params;
    CreateParams(params);
    RECT r{0, 0, width, height};
    ::AdjustWindowRectEx(&r, params.Style, FALSE, params.ExStyle);
    SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
}

void TCustomForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    params.ExStyle = WS_EX_CONTROLPARENT;
    // Dialog forms get a modal frame and no sizing, minimise or maximise; every other form gets
    // all three.
    if (FBorderStyle == TFormBorderStyle::bsDialog) params.ExStyle |= WS_EX_DLGMODALFRAME;
    else params.Style |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    params.WndParent = Application().Handle();
}

void TCustomForm::WindowCreated() {
    // The title bar, the task bar and Alt+Tab draw the form with these.
    const auto setIcon = [this](WPARAM which, HICON icon) {
        if (icon) ::SendMessageW(Handle(), WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    };
    setIcon(ICON_BIG, Application().Icon());
    setIcon(ICON_SMALL, Application().SmallIcon());
}

void TCustomForm::SetActiveControl(TWinControl* control) { FActiveControl = control; }

namespace {

// The search is depth first in tab order. A control that cannot take focus is skipped together
// with its children, while a focusable non-stop is skipped but its children are still searched.
void CollectTabStops(const TWinControl* parent, std::vector<TWinControl*>& out) {
    for (TWinControl* c : parent->TabList()) {
        if (!c->CanFocus()) continue;
        if (c->TabStop()) out.push_back(c);
        CollectTabStops(c, out);
    }
}

}  // namespace

// The stops wrap round at both ends: with 3 stops and the active one at 2, forward gives (2+1)%3 =
// 0, and backward from 0 gives (0+3-1)%3 = 2. With no active stop, forward starts at the first
// stop and backward at the last.
void TCustomForm::SelectNext(bool forward) {
    std::vector<TWinControl*> stops;
    CollectTabStops(this, stops);
    if (stops.empty()) return;
    auto it = std::find(stops.begin(), stops.end(), FActiveControl);
    std::size_t index;
    if (it == stops.end()) index = forward ? 0 : stops.size() - 1;
    else {
        const auto at = static_cast<std::size_t>(it - stops.begin());
        index = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
    }
    stops[index]->SetFocus();
}

namespace {

wchar_t UpperChar(wchar_t c) {
    wchar_t text[2] = {c, 0};
    ::CharUpperW(text);
    return text[0];
}

// The letter after "&" in a caption (upper case), or 0.
wchar_t Mnemonic(const std::string& caption) {
    const std::wstring text = Utf8ToWide(caption);
    // A doubled ampersand is a literal one and is stepped over, so "Save && &Quit" gives Q; a
    // trailing "&" gives 0.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        return UpperChar(text[i + 1]);
    }
    return 0;
}

// Visible, enabled controls are searched depth first. The first label or button with the key ends
// the search as handled, even when the label's target cannot take focus.
bool FocusByMnemonic(TWinControl* parent, wchar_t key) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible() || !c->Enabled()) continue;
        if (auto* label = dynamic_cast<TLabel*>(c); label && label->FocusControl() && Mnemonic(label->Caption()) == key) {
            if (label->FocusControl()->CanFocus()) label->FocusControl()->SetFocus();
            return true;
        }
        if (auto* button = dynamic_cast<TButton*>(c); button && Mnemonic(button->Caption()) == key) {
            button->SetFocus();
            button->Perform(BM_CLICK);
            return true;
        }
        if (auto* win = dynamic_cast<TWinControl*>(c); win && FocusByMnemonic(win, key)) return true;
    }
    return false;
}

}  // namespace

// Alt+key arrives as WM_SYSCHAR and is consumed only when some control has that mnemonic; other
// Alt keys go on to the window.
bool TCustomForm::HandleNavigationKey(const MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && !(KeyboardShiftState() & (ssCtrl | ssAlt))) {
        SelectNext(!(KeyboardShiftState() & ssShift));
        return true;
    }
    if (msg.message == WM_SYSCHAR) {
        return FocusByMnemonic(this, UpperChar(static_cast<wchar_t>(msg.wParam)));
    }
    return false;
}

void TCustomForm::DoCreate() {
    for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
    if (OnCreate) OnCreate(this);
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    if (!CloseQuery()) return;
    FClosed = true;
    Hide();
    if (Application().MainForm() == this) Application().Terminate();
}

// WM_CLOSE goes through Close, so OnCloseQuery can veto it and the form is hidden rather than
// destroyed by default handling.
void TCustomForm::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_CLOSE:
            Close();
            message.Result = 0;
            return;
        case WM_QUERYENDSESSION:
            message.Result = CloseQuery() ? TRUE : FALSE;
            return;
        case WM_ACTIVATE:
            if (LOWORD(message.WParam) != WA_INACTIVE && FActiveControl && FActiveControl->HandleAllocated()) {
                ::SetFocus(FActiveControl->Handle());
                message.Result = 0;
                return;
            }
            break;
        default: break;
    }
    TWinControl::WndProc(message);
}

// ---- TApplication -----------------------------------------------------------

namespace {

LRESULT CALLBACK AppWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, msg, wParam, lParam);
}

// With LR_SHARED the system keeps the icon, so it is never freed here. A missing MAINICON resource
// gives null, and WindowCreated then sets no icon.
HICON LoadMainIcon(HINSTANCE instance, int sizeMetric) {
    const int size = ::GetSystemMetrics(sizeMetric);
    return static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, size, size, LR_SHARED));
}

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
    if (FHandle) ::DestroyWindow(FHandle);
}

// A second call does nothing. The window is zero-sized and never shown; it serves as owner of the
// forms and as a fallback owner for message boxes.
void TApplication::Initialize() {
    if (FHandle) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = AppWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Quirn.Application";
    FIcon = LoadMainIcon(wc.hInstance, SM_CXICON);
    FSmallIcon = LoadMainIcon(wc.hInstance, SM_CXSMICON);
    wc.hIcon = FIcon;
    wc.hIconSm = FSmallIcon;
    ::RegisterClassExW(&wc);
    FHandle = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"Quirn.Application", Utf8ToWide(FTitle).c_str(), WS_POPUP, 0, 0,
                                0, 0, nullptr, nullptr, wc.hInstance, nullptr);
}

void TApplication::SetTitle(const std::string& title) {
    FTitle = title;
    if (FHandle) ::SetWindowTextW(FHandle, Utf8ToWide(title).c_str());
}

// The function returns false only on an empty queue. WM_QUIT sets FTerminated and is not
// dispatched.
bool TApplication::ProcessMessage(MSG& msg) {
    if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        FTerminated = true;
        return true;
    }
    HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    auto* form = dynamic_cast<TCustomForm*>(TWinControl::FromHandle(root));
    if (form && form->HandleNavigationKey(msg)) return true;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    return true;
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (ProcessMessage(msg)) {
    }
}

// Run drains the queue and then sleeps in WaitMessage. The check between the two stops the loop at
// once after a Terminate seen while draining.
void TApplication::Run() {
    if (!FMainForm) return;
    FMainForm->Show();
    ::ShowWindow(FMainForm->Handle(), SW_SHOW);
    ::SetForegroundWindow(FMainForm->Handle());
    while (!FTerminated) {
        ProcessMessages();
        if (FTerminated) break;
        ::WaitMessage();
    }
}

void TApplication::Terminate() {
    FTerminated = true;
    ::PostQuitMessage(0);
}

// A period is added unless the text already ends with one or with a newline: "Disk full" becomes
// "Disk full.", and an empty text stays empty.
void TApplication::ShowException(const std::exception& error) {
    std::string message = error.what();
    if (!message.empty() && message.back() != '.' && message.back() != '\n') message += ".";
    HWND owner = FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : FHandle;
    ShowMessageBox(owner, message, FTitle, MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // The silent abort: the command is over and nothing is shown.
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowMessageBox(FHandle, "Unknown error.", FTitle, MB_OK | MB_ICONERROR);
    }
}

TApplication& Application() {
    static TApplication application;
    return application;
}

}  // namespace quirn
