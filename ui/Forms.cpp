/*
 * Implements forms and the single application object. A form scales its font and controls by DPI,
 * keeps a remembered active control, and handles Tab and Alt+letter before messages are
 * dispatched. The application owns an invisible zero-size window that carries the task bar button;
 * its messages are turned into actions on the main form. Run shows that window and the main form,
 * then loops ProcessMessages and WaitMessage until Terminate or WM_QUIT. Errors reach
 * HandleException, which shows them through ShowMessageBox.
 */
#include "ui/Forms.h"

#include <algorithm>

#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "ui/Dialogs.h"
#include "ui/Hints.h"
#include "ui/StdCtrls.h"

namespace quirn {

// Meant for use inside a catch block: it passes on the exception being handled.
void HandleCurrentException() { Application().HandleException(std::current_exception()); }

// ---- TCustomForm ------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    SetColor(clBtnFace);
    // Forms start hidden and get the default font scaled to the initial 96 DPI.
    SetVisible(false);
    SetFontSpec(TFontSpec{});
}

TCustomForm::~TCustomForm() {
    Destroying();
    DestroyHandle();
}

void TCustomForm::SetFontSpec(const TFontSpec& font) {
    FFontSpec = font;
    // The height is given at 96 DPI and scaled to the form's DPI; for example, -12 at 144 DPI
    // becomes -18.
    FFontSpec.Height = ::MulDiv(font.Height, FPixelsPerInch, 96);
    ApplyFont();
}

void TCustomForm::ApplyFont() {
    const TFontSpec& font = FFontSpec;
    // Replacing the handle frees the previous font. Only the name, height and charset come from
    // the spec; the weight is always normal.
    FFont.reset(::CreateFontW(font.Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, font.CharSet, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                              Utf8ToWide(font.Name).c_str()));
}

void TCustomForm::SetClientSize(int width, int height) {
    FClientWidth = width;
    // Stored so that ScaleForDpi can scale the client size later.
    FClientHeight = height;
    TCreateParams params;
    CreateParams(params);
    RECT r{0, 0, width, height};
    ::AdjustWindowRectEx(&r, params.Style, FALSE, params.ExStyle);
    SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
}

int TCustomForm::ScreenDpi() {
    TWindowDC screen(nullptr);
    const int dpi = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
    // Falls back to 96 when the device reports nothing usable.
    return dpi > 0 ? dpi : 96;
}

namespace {

// The controls on parent, and theirs, moved and sized by dpi / from, and
// given the form's current font.
void ScaleControls(TWinControl& parent, int dpi, int from, HFONT font) {
    // WM_SETFONT is sent with redraw FALSE; ScaleForDpi invalidates the form afterwards.
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl& c = *parent.Controls(i);
        auto* win = dynamic_cast<TWinControl*>(&c);
        if (win && win->HandleAllocated())
            ::SendMessageW(win->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Children first: a control that lays out its children when resized
        // (the ellipsis box) then has the last word.
        if (win) ScaleControls(*win, dpi, from, font);
        // MulDiv rounds. For example, from 96 to 144 DPI, a Left of 10 becomes 15.
        c.SetBounds(::MulDiv(c.Left(), dpi, from), ::MulDiv(c.Top(), dpi, from), ::MulDiv(c.Width(), dpi, from),
                    ::MulDiv(c.Height(), dpi, from));
    }
}

}  // namespace

void TCustomForm::ScaleForDpi(int dpi) {
    // A non-positive DPI is ignored.
    if (dpi <= 0 || dpi == FPixelsPerInch) return;
    const int from = FPixelsPerInch;
    FPixelsPerInch = dpi;
    // Scaled from the current height, not the 96-DPI original.
    FFontSpec.Height = ::MulDiv(FFontSpec.Height, dpi, from);
    ApplyFont();
    ScaleControls(*this, dpi, from, FFont.get());
    // A form whose client size was never set keeps its own bounds; only its controls are scaled.
    if (FClientWidth > 0) SetClientSize(::MulDiv(FClientWidth, dpi, from), ::MulDiv(FClientHeight, dpi, from));
    Invalidate();
}

void TCustomForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // Replaces whatever style the base class set rather than adding to it.
    params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    params.ExStyle = WS_EX_CONTROLPARENT;
    // A dialog border gets a modal frame with no sizing, minimise or maximise; any other style
    // gets all three.
    if (FBorderStyle == TFormBorderStyle::bsDialog) params.ExStyle |= WS_EX_DLGMODALFRAME;
    else params.Style |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    // Owned by the application window, which carries the task bar button.
    params.WndParent = Application().Handle();
}

void TCustomForm::WindowCreated() {
    // The title bar, the task bar and Alt+Tab draw the form with these.
    const auto setIcon = [this](WPARAM which, HICON icon) {
        // A null icon (no MAINICON resource) is skipped.
        if (icon) ::SendMessageW(Handle(), WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
    };
    setIcon(ICON_BIG, Application().Icon());
    setIcon(ICON_SMALL, Application().SmallIcon());
}

void TCustomForm::SetActiveControl(TWinControl* control) { FActiveControl = control; }

namespace {

// Stops the enumeration at the first monitor whose work area meets the rectangle. It signals the
// find by making the rectangle empty.
BOOL CALLBACK MeetsWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* rect = reinterpret_cast<RECT*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT common;
    if (::GetMonitorInfoW(monitor, &info) && ::IntersectRect(&common, &info.rcWork, rect)) {
        rect->right = rect->left;  // found: an empty rectangle tells the caller
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool TCustomForm::OnAnyMonitor() const {
    // A saved position can be anything (-32000 of a minimised window, or
    // numbers past the int range of right and bottom): clamp before adding.
    const auto clamp = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, -0x40000000, 0x40000000)); };
    // For example, Left -32000 with Width 800 gives -32000..-31200, which stays within the clamp.
    RECT rect{clamp(Left()), clamp(Top()), clamp(static_cast<long long>(Left()) + Width()),
              clamp(static_cast<long long>(Top()) + Height())};
    // Rejecting empty rectangles here means the only way to get an empty one below is from the
    // callback.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    ::EnumDisplayMonitors(nullptr, nullptr, MeetsWorkArea, reinterpret_cast<LPARAM>(&rect));
    return rect.right == rect.left;
}

namespace {

// Walks depth-first in TabList order. A control that cannot take focus is skipped along with its
// children. A container without a tab stop still adds its children.
void CollectTabStops(const TWinControl* parent, std::vector<TWinControl*>& out) {
    for (TWinControl* c : parent->TabList()) {
        if (!c->CanFocus()) continue;
        if (c->TabStop()) out.push_back(c);
        CollectTabStops(c, out);
    }
}

}  // namespace

void TCustomForm::SelectNext(bool forward) {
    std::vector<TWinControl*> stops;
    CollectTabStops(this, stops);
    if (stops.empty()) return;
    // The active control may be null or absent from the list; the first (or last) stop is then
    // used.
    auto it = std::find(stops.begin(), stops.end(), FActiveControl);
    std::size_t index;
    if (it == stops.end()) index = forward ? 0 : stops.size() - 1;
    else {
        const auto at = static_cast<std::size_t>(it - stops.begin());
        // Wraps around. With 3 stops, forward from index 2 gives 0, and backward from 0 gives 2.
        index = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
    }
    stops[index]->SetFocus();
}

namespace {

wchar_t UpperChar(wchar_t c) {
    // CharUpperW converts the one-character string in place, following the locale's case rules.
    wchar_t text[2] = {c, 0};
    ::CharUpperW(text);
    return text[0];
}

// The letter after "&" in a caption (upper case), or 0.
wchar_t Mnemonic(const std::string& caption) {
    const std::wstring text = Utf8ToWide(caption);
    // "&&" stands for a literal ampersand and is skipped. A trailing "&" has no letter after it
    // and is ignored. For example, "Save && &Exit" gives 'E'.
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

// Only visible, enabled controls are searched, depth-first, and the first match wins. A label
// without a FocusControl never matches.
bool FocusByMnemonic(TWinControl* parent, wchar_t key) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible() || !c->Enabled()) continue;
        if (auto* label = dynamic_cast<TLabel*>(c);
            label && label->FocusControl() && Mnemonic(label->Caption()) == key) {
            if (label->FocusControl()->CanFocus()) label->FocusControl()->SetFocus();
            // The key counts as used even when the label's target cannot take focus.
            return true;
        }
        if (auto* button = dynamic_cast<TButton*>(c); button && Mnemonic(button->Caption()) == key) {
            button->SetFocus();
            // A button mnemonic both focuses the button and clicks it.
            button->Perform(BM_CLICK);
            return true;
        }
        if (auto* win = dynamic_cast<TWinControl*>(c); win && FocusByMnemonic(win, key)) return true;
    }
    return false;
}

}  // namespace

bool TCustomForm::HandleNavigationKey(const MSG& msg) {
    // Tab with Ctrl or Alt is passed on; Shift reverses the direction.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && !(KeyboardShiftState() & (ssCtrl | ssAlt))) {
        SelectNext(!(KeyboardShiftState() & ssShift));
        return true;
    }
    if (msg.message == WM_SYSCHAR) {
        // WM_SYSCHAR carries Alt+character. When nothing matches, false lets normal handling go
        // on.
        return FocusByMnemonic(this, UpperChar(static_cast<wchar_t>(msg.wParam)));
    }
    return false;
}

void TCustomForm::DoCreate() {
    // Scales to the screen DPI before Loaded and OnCreate, so both see the final sizes.
    ScaleForDpi(ScreenDpi());
    for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
    if (OnCreate) OnCreate(this);
}

bool TCustomForm::CloseQuery() {
    // Closing is allowed when there is no handler.
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    if (!CloseQuery()) return;
    FClosed = true;
    // The form is hidden, not destroyed; Closed reports it.
    Hide();
    if (Application().MainForm() == this) Application().Terminate();
}

void TCustomForm::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_CLOSE:
            // Not passed to the default procedure, which would destroy the window.
            Close();
            message.Result = 0;
            return;
        // Answering FALSE blocks the session from ending.
        case WM_QUERYENDSESSION: message.Result = CloseQuery() ? TRUE : FALSE; return;
        case WM_DPICHANGED: {
            // Moved to a monitor of another DPI: laid out anew, in the place
            // Windows suggests.
            ScaleForDpi(LOWORD(message.WParam));
            const auto* r = reinterpret_cast<const RECT*>(message.LParam);
            ::SetWindowPos(Handle(), nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            message.Result = 0;
            return;
        }
        case WM_ACTIVATE:
            // Deactivation, and activation while minimised (HIWORD non-zero), get the default
            // handling.
            if (LOWORD(message.WParam) == WA_INACTIVE || HIWORD(message.WParam)) break;
            if (FActiveControl && FActiveControl->HandleAllocated()) {
                ::SetFocus(FActiveControl->Handle());
                message.Result = 0;
                return;
            }
            // As a dialog does: a form opens with the focus in the first
            // control of its tab order, ready for typing.
            SelectNext(true);
            // When SelectNext found nothing to focus, the default handling applies.
            if (FActiveControl) {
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
// A private message the application window posts to itself.
constexpr UINT WM_ACTIVATEMAINFORM = WM_APP + 0x100;
}  // namespace

LRESULT CALLBACK AppWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Only the application window's own messages are routed here; any message not handled falls
    // through to the default procedure.
    if (Application().Handle() == window && Application().AppWindowMessage(msg, wParam, result)) return result;
    return ::DefWindowProcW(window, msg, wParam, lParam);
}

bool TApplication::AppWindowMessage(UINT msg, WPARAM wParam, LRESULT& result) {
    HWND main = FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : nullptr;
    switch (msg) {
        case WM_ACTIVATE:
            // Chosen on the task bar or with Alt+Tab: the main form (or its
            // open dialog) is what the user wants. After the activation in
            // progress is through.
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam))
                ::PostMessageW(FHandle.get(), WM_ACTIVATEMAINFORM, 0, 0);
            return false;
        case WM_ACTIVATEMAINFORM: ActivateMainForm(); return true;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for the system, hence the mask.
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE:
                    // Hides the main form, and false lets the default procedure minimise the
                    // application window itself.
                    if (main) ::ShowWindow(main, SW_HIDE);
                    return false;
                case SC_RESTORE:
                    // Restores the application window first, then shows the main form if it is
                    // meant to be visible, then brings it forward.
                    result = ::DefWindowProcW(FHandle.get(), WM_SYSCOMMAND, wParam, 0);
                    if (main && FMainForm->Visible()) ::ShowWindow(main, SW_SHOW);
                    ActivateMainForm();
                    return true;
                default: return false;
            }
        case WM_CLOSE:
            // "Close window" on the task bar closes the main form as its close box does.
            if (main) ::PostMessageW(main, WM_CLOSE, 0, 0);
            return true;
        default: return false;
    }
}

void TApplication::ActivateMainForm() {
    // Does nothing while the application is minimised, the main form has no window, or it is
    // hidden.
    if (!FMainForm || !FMainForm->HandleAllocated() || ::IsIconic(FHandle.get())) return;
    HWND target = FMainForm->Handle();
    if (!::IsWindowVisible(target)) return;
    // While a modal box is open the form is disabled; the box comes forward.
    if (!::IsWindowEnabled(target)) target = ::GetLastActivePopup(target);
    ::SetForegroundWindow(target);
    ::SetActiveWindow(target);
}

namespace {

HICON LoadMainIcon(HINSTANCE instance, int sizeMetric) {
    const int size = ::GetSystemMetrics(sizeMetric);
    // LR_SHARED icons are not destroyed by the program. A missing resource gives null.
    return static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, size, size, LR_SHARED));
}

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
    // A second call does nothing, so the class is registered once.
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
    // Not a tool window and not owned: that gives it the task bar button.
    // Zero size keeps it out of sight; the caption and system menu give the
    // button its minimise, restore and close commands.
    FHandle.reset(::CreateWindowExW(0, L"Quirn.Application", Utf8ToWide(FTitle).c_str(),
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                                    ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                                    nullptr, nullptr, wc.hInstance, nullptr));
}

void TApplication::SetTitle(const std::string& title) {
    FTitle = title;
    // Before Initialize the title is only stored; Initialize then uses it as the window text.
    if (FHandle) ::SetWindowTextW(FHandle.get(), Utf8ToWide(title).c_str());
}

bool TApplication::ProcessMessage(MSG& msg) {
    // Does not block; false means the queue is empty.
    if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        // Ends Run's loop without dispatching WM_QUIT.
        FTerminated = true;
        return true;
    }
    // The hint window sees every message before it is dispatched.
    HintWindow().Relay(msg);
    HWND root = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    auto* form = dynamic_cast<TCustomForm*>(TWinControl::FromHandle(root));
    // Consuming Tab's WM_KEYDOWN here, before TranslateMessage, means the control never receives
    // the Tab character.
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

void TApplication::Run() {
    if (!FMainForm) return;
    ::SetWindowPos(FHandle.get(), nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    FMainForm->Show();
    ::ShowWindow(FMainForm->Handle(), SW_SHOW);
    ::SetForegroundWindow(FMainForm->Handle());
    while (!FTerminated) {
        ProcessMessages();
        // Checked between draining the queue and WaitMessage, so the loop does not block after
        // Terminate.
        if (FTerminated) break;
        ::WaitMessage();
    }
}

void TApplication::Terminate() {
    // Sets the flag and also posts WM_QUIT, which ProcessMessage turns back into the same flag.
    FTerminated = true;
    ::PostQuitMessage(0);
}

void TApplication::ShowException(const std::exception& error) {
    std::string message = error.what();
    // For example, "File not found" becomes "File not found.". An empty message, or one ending in
    // a newline, is left unchanged.
    if (!message.empty() && message.back() != '.' && message.back() != '\n') message += ".";
    HWND owner = FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : FHandle.get();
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
        // Exceptions not derived from std::exception get a fixed text.
        ShowMessageBox(FHandle.get(), "Unknown error.", FTitle, MB_OK | MB_ICONERROR);
    }
}

TApplication& Application() {
    // Built on first use and destroyed at program exit.
    static TApplication application;
    return application;
}

}  // namespace quirn
