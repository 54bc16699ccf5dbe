/*
 * Builds the control tree on Win32 windows and routes each window's messages to its control.
 * CreateWnd registers a "Quirn." copy of the base class whose procedure is ControlInitWndProc,
 * sets gCreating and creates the window; the first message attaches the control, and from then on
 * ControlWindowProc finds the control through a window property and calls its WindowProc entry.
 * TWinControl::WndProc sends mouse messages to graphic children, reflects WM_COMMAND and
 * WM_CTLCOLOR* from child windows to the child control as CN_ messages, and passes the rest to the
 * base class procedure through DefaultHandler. A parent keeps its graphic and its windowed
 * children in two lists, and it paints the graphic ones itself.
 */
#include "ui/Controls.h"

#include <windowsx.h>

#include <algorithm>
#include <map>

#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "ui/BusyCursor.h"
#include "ui/Forms.h"
#include "ui/Hints.h"
#include "ui/Menus.h"

namespace quirn {

namespace {

// Name of the window property that holds the TWinControl pointer; ControlWindowProc and FromHandle
// read it, Attach sets it and Detach removes it.
constexpr wchar_t kControlProp[] = L"Quirn.Control";
// Set by CreateWnd just around CreateWindowExW and taken by the new window's first message;
// thread_local, so a creation on one thread never sees another thread's control.
thread_local TWinControl* gCreating = nullptr;

// The class procedures of the Win32 classes our window classes are made from.
std::map<std::wstring, WNDPROC>& BaseProcs() {
    static std::map<std::wstring, WNDPROC> procs;
    return procs;
}

// Registers "Quirn." + base, a copy of the base class (or, for an empty
// base, a plain class) whose procedure attaches the window to its control.
std::wstring RegisterControlClass(const std::wstring& base) {
    // For example, base L"EDIT" gives L"Quirn.EDIT", and an empty base gives L"Quirn.Window".
    const std::wstring name = L"Quirn." + (base.empty() ? std::wstring(L"Window") : base);
    if (BaseProcs().count(name)) return name;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The plain class records DefWindowProcW as its base procedure; PaintHandler and WM_ERASEBKGND
    // test FDefWndProc against it to tell self-painted controls from system controls.
    if (base.empty()) {
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    } else if (!::GetClassInfoExW(nullptr, base.c_str(), &wc)) {
        throw Exception("ウィンドウ クラスを登録できません");
    }
    // The base procedure is saved before it is replaced; DefaultHandler calls it for every message
    // the control does not consume.
    BaseProcs()[name] = wc.lpfnWndProc;
    wc.cbSize = sizeof wc;
    // Every window of the class starts in ControlInitWndProc, so even the first creation message
    // reaches the control.
    wc.lpfnWndProc = ControlInitWndProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = name.c_str();
    wc.hbrBackground = nullptr;
    if (!::RegisterClassExW(&wc)) throw Exception("ウィンドウ クラスを登録できません");
    return name;
}

// Turns parent client coordinates into child-local ones: x 50 over a child at Left 30 gives 20.
int ShiftX(LPARAM lParam, const TControl* c) { return GET_X_LPARAM(lParam) - c->Left(); }
int ShiftY(LPARAM lParam, const TControl* c) { return GET_Y_LPARAM(lParam) - c->Top(); }

}  // namespace

// The first message of a new window attaches it to the control being created.
LRESULT CALLBACK ControlInitWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Taken and cleared at once, so only the first message of the window being created attaches;
    // with no pending control the message gets default handling.
    TWinControl* control = gCreating;
    gCreating = nullptr;
    if (!control) return ::DefWindowProcW(window, msg, wParam, lParam);
    // Attach swaps the window procedure, so later messages skip this function; this first one is
    // passed on by hand.
    control->Attach(window);
    return ControlWindowProc(window, msg, wParam, lParam);
}

LRESULT CALLBACK ControlWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null after Detach or for a window of this class that was never attached.
    auto* control = static_cast<TWinControl*>(::GetPropW(window, kControlProp));
    if (!control) return ::DefWindowProcW(window, msg, wParam, lParam);
    TMessage message{msg, wParam, lParam, 0};
    // No exception may cross the Win32 callback; the message's Result stays whatever the handler
    // set before throwing, 0 by default.
    try {
        control->WindowProc(message);
    } catch (...) {
        HandleCurrentException();
    }
    // WM_NCDESTROY is a window's last message; Detach drops the property and lets go of the handle
    // without destroying the window again.
    if (msg == WM_NCDESTROY) control->Detach();
    return message.Result;
}

TShiftState KeyboardShiftState() {
    TShiftState state = 0;
    // A negative GetKeyState (high bit set) means the key was down when the current message was
    // generated.
    if (::GetKeyState(VK_SHIFT) < 0) state |= ssShift;
    if (::GetKeyState(VK_CONTROL) < 0) state |= ssCtrl;
    if (::GetKeyState(VK_MENU) < 0) state |= ssAlt;
    return state;
}

// ---- TControl ---------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // The entry starts as the virtual WndProc; assigning another function changes message handling
    // for every present and future window of the control.
    WindowProc = [this](TMessage& m) { WndProc(m); };
}

TControl::~TControl() {
    // For a windowed control ~TWinControl has already cleared FParent, so only graphic controls
    // leave their parent here.
    if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
    // Placing a control on its current parent does nothing, so its tab order is kept.
    if (parent == FParent) return;
    if (FParent) FParent->RemoveControl(this);
    FParent = parent;
    if (FParent) FParent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Invalidating before and after the change repaints both the old and the new rectangle; the
    // call is virtual, so a windowed control invalidates its own window.
    Invalidate();
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    Invalidate();
}

void TControl::SetVisible(bool visible) {
    if (visible == FVisible) return;
    FVisible = visible;
    // The parent is invalidated directly, not through the virtual Invalidate, because showing or
    // hiding has to repaint the area on the parent even for a windowed control.
    if (FParent && FParent->HandleAllocated()) {
        const RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
        ::InvalidateRect(FParent->Handle(), &r, TRUE);
    }
}

void TControl::SetEnabled(bool enabled) {
    FEnabled = enabled;
    Invalidate();
}

void TControl::SetText(const std::string& text) {
    FText = text;
    Invalidate();
}

void TControl::SetHint(const std::string& hint) {
    FHint = hint;
    HintChanged();
}

void TControl::SetShowHint(bool show) {
    FShowHint = show;
    HintChanged();
}

void TControl::SetColor(TColor color) {
    FColor = color;
    Invalidate();
}

TCustomForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->FParent) c = c->FParent;
    // Only the root of the parent chain is tested, so a form that itself has a parent is not
    // returned.
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

void TControl::Invalidate() {
    // A graphic control has no window, so its rectangle is repainted on the parent; nothing
    // happens before the parent's window exists.
    if (FParent && FParent->HandleAllocated()) {
        const RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
        ::InvalidateRect(FParent->Handle(), &r, TRUE);
    }
}

void TControl::Repaint() {
    Invalidate();
    if (FParent && FParent->HandleAllocated()) ::UpdateWindow(FParent->Handle());
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage message{msg, wParam, lParam, 0};
    // Going through WindowProc, not WndProc, lets a replaced entry see performed messages too.
    WindowProc(message);
    return message.Result;
}

void TControl::WndProc(TMessage& message) {
    switch (message.Msg) {
        // For a graphic child RouteMouse has already shifted the coordinates to its top-left.
        case WM_LBUTTONDOWN: MouseDown(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)); break;
        case WM_LBUTTONUP: MouseUp(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)); break;
        case WM_LBUTTONDBLCLK:
            // MouseDown again lets the next WM_LBUTTONUP click: down, up, double click, up gives
            // two clicks and one DblClick.
            MouseDown(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
            DblClick();
            break;
        default: break;
    }
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(int, int) { FMouseInControl = true; }

void TControl::MouseUp(int x, int y) {
    // Right and bottom edges are outside: with width 80, x 79 is inside and x 80 is not. A click
    // needs a press on this control, a release inside it and the control enabled.
    const bool inside = x >= 0 && y >= 0 && x < FWidth && y < FHeight;
    const bool wasDown = FMouseInControl;
    FMouseInControl = false;
    if (wasDown && inside && FEnabled) Click();
}

// ---- TGraphicControl --------------------------------------------------------

void TGraphicControl::PaintInParent(HDC parentDC) {
    if (!Visible() || Width() <= 0 || Height() <= 0) return;
    // The clip is set while the origin is still the parent's, so it takes parent coordinates;
    // moving the origin afterwards makes Paint draw at 0, 0.
    TSaveDC saved(parentDC);
    ::IntersectClipRect(parentDC, Left(), Top(), Left() + Width(), Top() + Height());
    ::SetViewportOrgEx(parentDC, Left(), Top(), nullptr);
    Paint(parentDC);
}

// ---- TWinControl ------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Children placed on this control but owned elsewhere lose their parent.
    for (TControl* c : std::vector<TControl*>(FControls)) c->SetParent(nullptr);
    // The loops run over copies because SetParent erases each child from these lists;
    // RemoveControl also destroys each windowed child's window.
    for (TWinControl* c : std::vector<TWinControl*>(FWinControls)) c->SetParent(nullptr);
    DestroyHandle();
    // Leave the parent's list of windowed children while this is still a
    // TWinControl; in ~TControl it would be taken for a graphic control and
    // stay in the list, freed.
    SetParent(nullptr);
}

TWinControl* TWinControl::FromHandle(HWND window) {
    // A null window gives null without reading a property.
    return window ? static_cast<TWinControl*>(::GetPropW(window, kControlProp)) : nullptr;
}

HWND TWinControl::Handle() {
    if (!FHandle) {
        // Creating the parent's window creates its windowed children too (CreateWnd), which may
        // create this window, hence the second check.
        if (Parent()) Parent()->HandleNeeded();
        if (!FHandle) CreateWnd();
    }
    return FHandle.get();
}

TControl* TWinControl::Controls(int index) const {
    const auto graphic = static_cast<int>(FControls.size());
    // Graphic children come first: with 2 graphic and 3 windowed, index 3 gives FWinControls[1].
    // The index is not range-checked.
    if (index < graphic) return FControls[static_cast<std::size_t>(index)];
    return FWinControls[static_cast<std::size_t>(index - graphic)];
}

void TWinControl::InsertControl(TControl* control) {
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        FWinControls.push_back(win);
        // A new windowed child gets one past the highest sibling number: siblings 0, 1 and 4 give
        // 5; the first child gets 0.
        int next = 0;
        for (TWinControl* w : FWinControls)
            if (w != win) next = std::max(next, w->FTabOrder + 1);
        win->FTabOrder = next;
        // The child's window is made now if this window exists, else later by CreateWnd.
        if (FHandle) win->HandleNeeded();
    } else {
        FControls.push_back(control);
        control->Invalidate();
    }
}

void TWinControl::RemoveControl(TControl* control) {
    // Capture is cleared so RouteMouse never sends messages to a removed control.
    if (FMouseCapture == control) FMouseCapture = nullptr;
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        // Taking a windowed child off destroys its window; it gets a new one when placed again
        // under a parent that has a window.
        win->DestroyHandle();
        std::erase(FWinControls, win);
    } else {
        // Invalidated while FParent is still set, so its old area is repainted.
        control->Invalidate();
        std::erase(FControls, control);
    }
}

void TWinControl::SetTabOrder(int order) {
    FTabOrder = order;
    if (!Parent()) return;
    // Keep the siblings' numbers distinct: those at or after the new place move up.
    std::vector<TWinControl*> list = Parent()->FWinControls;
    std::erase(list, this);
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->FTabOrder < b->FTabOrder; });
    // Numbers are rebuilt as 0..n-1. With siblings A0, B1, C2, setting C to 0 gives C0, A1, B2;
    // order 10 with two siblings is clamped to 2, the end.
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->FTabOrder = static_cast<int>(i);
}

std::vector<TWinControl*> TWinControl::TabList() const {
    std::vector<TWinControl*> list = FWinControls;
    // All windowed children, sorted by number; TabStop is not consulted here, and equal numbers
    // come in no set order since std::sort is not stable.
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->FTabOrder < b->FTabOrder; });
    return list;
}

bool TWinControl::Focused() const { return FHandle && ::GetFocus() == FHandle.get(); }

bool TWinControl::CanFocus() const {
    // Any hidden or disabled control up the parent chain stops focus.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus() {
    // Handle() creates the window, and its parents', when none exists yet.
    if (HWND h = Handle()) ::SetFocus(h);
}

void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = Utf8ToWide(TControl::Text());
    params.Style = WS_CHILD | WS_CLIPSIBLINGS | (Visible() ? WS_VISIBLE : 0) | (Enabled() ? 0 : WS_DISABLED);
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    // WinClassName stays empty here, which makes the plain Quirn.Window class.
    params.WndParent = Parent() ? Parent()->Handle() : nullptr;
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    // Parent()->Handle() may create the parent, which creates this window among its children,
    // hence the check that follows.
    if (Parent() && !params.WndParent) params.WndParent = Parent()->Handle();
    if (FHandle) return;  // the parent's creation made this window already
    const std::wstring className = RegisterControlClass(params.WinClassName);
    // Saved before creation so DefaultHandler already has the base procedure for creation
    // messages.
    FDefWndProc = BaseProcs()[className];
    gCreating = this;
    HWND window =
        ::CreateWindowExW(params.ExStyle, className.c_str(), params.Caption.c_str(), params.Style, params.X, params.Y,
                          params.Width, params.Height, params.WndParent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    // Cleared even when no message took it, so a later window cannot attach to this control.
    gCreating = nullptr;
    if (!window) throw EOutOfMemory("ウィンドウを作成できません");
    // The font comes from the root form; without one no WM_SETFONT is sent.
    if (HFONT font = Font()) ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Children need this window as their parent, so they are created only now.
    for (TWinControl* child : FWinControls) child->HandleNeeded();
    HintChanged();
    WindowCreated();
}

void TWinControl::Attach(HWND window) {
    // From here FHandle owns the window; the new procedure makes the next message go straight to
    // ControlWindowProc.
    FHandle.reset(window);
    ::SetPropW(window, kControlProp, this);
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc));
}

void TWinControl::Detach() {
    if (!FHandle) return;
    ::RemovePropW(FHandle.get(), kControlProp);
    // The window is gone (this is its last message): let go without destroying.
    FHandle.release();
    FMouseCapture = nullptr;
}

void TWinControl::DestroyHandle() { FHandle.reset(); }

void TWinControl::RecreateWnd() {
    if (!FHandle) return;
    // Destroying the window sends WM_DESTROY, where DestroyingWindow stores the text that
    // CreateParams gives the new window; focus is then restored.
    const bool hadFocus = Focused();
    DestroyHandle();
    CreateWnd();
    if (hadFocus) SetFocus();
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    // The window moves without a z-order or activation change; its WM_WINDOWPOSCHANGED then sets
    // the bounds from the real window rectangle.
    if (FHandle) ::SetWindowPos(FHandle.get(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::SetVisible(bool visible) {
    if (visible == Visible()) return;
    TControl::SetVisible(visible);
    // SW_SHOWNA shows the window without activating it.
    if (FHandle) ::ShowWindow(FHandle.get(), visible ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::SetEnabled(bool enabled) {
    TControl::SetEnabled(enabled);
    if (FHandle) ::EnableWindow(FHandle.get(), enabled);
}

std::string TWinControl::Text() const {
    // With a window the text is read live (a user may have edited it); without one the stored text
    // is used.
    if (!FHandle) return TControl::Text();
    const int length = ::GetWindowTextLengthW(FHandle.get());
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(FHandle.get(), text.data(), length + 1);
    // The buffer has room for the terminator; it is cut to the count actually copied, and a
    // negative count gives an empty string.
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return WideToUtf8(text);
}

void TWinControl::SetText(const std::string& text) {
    TControl::SetText(text);
    if (FHandle) ::SetWindowTextW(FHandle.get(), Utf8ToWide(text).c_str());
}

void TWinControl::SetColor(TColor color) {
    // The new colour differs from FBrushColor, so ControlColor builds a new brush on the next
    // WM_CTLCOLOR* message.
    TControl::SetColor(color);
    Invalidate();
}

int TWinControl::ClientWidth() const {
    RECT r{};
    // Client rectangles start at 0, 0, so right is the width; without a window the full Width is
    // used.
    if (FHandle && ::GetClientRect(FHandle.get(), &r)) return r.right;
    return Width();
}

int TWinControl::ClientHeight() const {
    RECT r{};
    if (FHandle && ::GetClientRect(FHandle.get(), &r)) return r.bottom;
    return Height();
}

void TWinControl::Invalidate() {
    if (FHandle) ::InvalidateRect(FHandle.get(), nullptr, TRUE);
}

void TWinControl::Repaint() {
    if (FHandle) ::RedrawWindow(FHandle.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

HFONT TWinControl::Font() const {
    const TCustomForm* form = ParentForm();
    return form ? form->FontHandle() : nullptr;
}

LRESULT TWinControl::ControlColor(HDC dc) {
    const COLORREF rgb = static_cast<COLORREF>(ColorToRGB(Color()));
    // The brush is cached and rebuilt only when the colour changes; the handle stays owned by
    // FBrush after it is returned.
    if (!FBrush || FBrushColor != Color()) {
        FBrush.reset(::CreateSolidBrush(rgb));
        FBrushColor = Color();
    }
    ::SetBkColor(dc, rgb);
    ::SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clWindowText)));
    return reinterpret_cast<LRESULT>(FBrush.get());
}

void TWinControl::DefaultHandler(TMessage& message) {
    // Reflected messages never reach the window's procedure. The colour range also holds
    // CN_CTLCOLORLISTBOX and CN_CTLCOLORBTN, whose Win32 values lie between EDIT and STATIC;
    // others such as CN_COMMAND keep Result 0.
    if (message.Msg >= CN_BASE && message.Msg < CN_BASE + 0x1000) {
        if (message.Msg >= CN_CTLCOLOREDIT && message.Msg <= CN_CTLCOLORSTATIC)
            message.Result = ControlColor(reinterpret_cast<HDC>(message.WParam));
        return;
    }
    if (!FHandle) return;
    // Before CreateWnd has set FDefWndProc, DefWindowProcW is used.
    message.Result = ::CallWindowProcW(FDefWndProc ? FDefWndProc : DefWindowProcW, FHandle.get(), message.Msg,
                                       message.WParam, message.LParam);
}

TGraphicControl* TWinControl::GraphicChildAt(int x, int y) const {
    // Searched from the last placed, which PaintControls draws on top; a zero-width child is never
    // hit, and right and bottom edges are outside.
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        auto* g = dynamic_cast<TGraphicControl*>(*it);
        if (g && g->Visible() && g->Width() > 0 && x >= g->Left() && y >= g->Top() && x < g->Left() + g->Width() &&
            y < g->Top() + g->Height())
            return g;
    }
    return nullptr;
}

// Mouse messages over a graphic child go to it, not to this window.
bool TWinControl::RouteMouse(TMessage& message) {
    const int x = GET_X_LPARAM(message.LParam), y = GET_Y_LPARAM(message.LParam);
    // While a press is captured every mouse message, moves included, goes to the captured child
    // even outside its rectangle.
    TGraphicControl* target = FMouseCapture ? FMouseCapture : GraphicChildAt(x, y);
    if (!target) return false;
    if (message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONDBLCLK) {
        // A press on a disabled child is swallowed: true keeps this window from handling it as
        // well.
        if (!target->Enabled()) return true;
        FMouseCapture = target;
        ::SetCapture(FHandle.get());
    }
    // MAKELPARAM keeps negative local values as signed words, so a release at parent x 10 over a
    // child at Left 30 arrives as -20 and MouseUp gives no click.
    const LPARAM local = MAKELPARAM(ShiftX(message.LParam, target), ShiftY(message.LParam, target));
    // Capture ends before the child gets the release, so its handler runs without capture.
    if (message.Msg == WM_LBUTTONUP && FMouseCapture) {
        FMouseCapture = nullptr;
        ::ReleaseCapture();
    }
    target->Perform(message.Msg, message.WParam, local);
    message.Result = 0;
    return true;
}

void TWinControl::ForwardToChild(TMessage& message) {
    HWND child = reinterpret_cast<HWND>(message.LParam);
    if (TWinControl* control = FromHandle(child); control && child) {
        // The child window from lParam gets the message as CN_BASE + msg, for example WM_COMMAND
        // as CN_COMMAND; windows with no control get default handling.
        message.Result = control->Perform(CN_BASE + message.Msg, message.WParam, message.LParam);
        return;
    }
    DefaultHandler(message);
}

void TWinControl::PaintControls(HDC dc) {
    for (TControl* c : FControls)
        if (auto* g = dynamic_cast<TGraphicControl*>(c)) g->PaintInParent(dc);
}

void TWinControl::PaintHandler(TMessage& message) {
    // A system control paints itself first and its graphic children go on top on a window DC; a
    // plain class paints only its graphic children inside a paint scope.
    if (FDefWndProc != DefWindowProcW) {
        // A system control paints itself; graphic children go on top.
        DefaultHandler(message);
        if (!FControls.empty()) {
            TWindowDC dc(FHandle.get());
            PaintControls(dc.get());
        }
        return;
    }
    {
        TPaintScope paint(FHandle.get());
        PaintControls(paint.get());
    }
    // Set after the paint scope has closed, so painting is finished when the message returns.
    message.Result = 0;
}

void TWinControl::DoEnter() {
    // The form records this control as active before OnEnter runs.
    if (TCustomForm* form = ParentForm()) form->SetActiveControl(this);
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(wchar_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::HintChanged() {
    // Without ShowHint an empty text is registered; nothing happens before the window exists.
    if (FHandle) HintWindow().SetHint(FHandle.get(), ShowHint() ? Hint() : std::string());
}

void TWinControl::Change() {
    if (OnChange) OnChange(this);
}

void TWinControl::EraseBackground(TMessage& message) {
    RECT r;
    ::GetClientRect(FHandle.get(), &r);
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    ::FillRect(dc, &r, reinterpret_cast<HBRUSH>(ControlColor(dc)));
    // A result of 1 tells Windows the background has been erased.
    message.Result = 1;
}

// A graphic child that asks for the arrow gets it, and everything gets the
// wait cursor while a command is busy; true when the cursor was set here.
bool TWinControl::SetCursorHandler(TMessage& message) {
    // A busy command's wait cursor comes before every other cursor, the system control's included.
    if (TBusyCursor::Active()) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        message.Result = TRUE;
        return true;
    }
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(FHandle.get(), &p);
    TGraphicControl* g = GraphicChildAt(p.x, p.y);
    // Only crArrow is set here; other cursors go to the default handling and the class cursor.
    if (!g || g->Cursor() != TCursor::crArrow) return false;
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    message.Result = TRUE;
    return true;
}

// KeyDown or KeyPress sees the key first; true when it consumed the key
// (set it to 0), else the message goes on with the key it left.
bool TWinControl::KeyDownHandler(TMessage& message) {
    WORD key = static_cast<WORD>(message.WParam);
    KeyDown(key, KeyboardShiftState());
    if (key == 0) return true;
    // The key a handler left, possibly changed, is what the base procedure sees.
    message.WParam = key;
    return false;
}

bool TWinControl::CharHandler(TMessage& message) {
    auto key = static_cast<wchar_t>(message.WParam);
    KeyPress(key);
    if (key == 0) return true;
    message.WParam = key;
    return false;
}

// Keeps the control's bounds equal to its window's after any move or size.
void TWinControl::WindowPosChanged(TMessage& message) {
    DefaultHandler(message);
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
    if (!(pos->flags & SWP_NOSIZE) || !(pos->flags & SWP_NOMOVE)) {
        RECT r;
        ::GetWindowRect(FHandle.get(), &r);
        // A child window's screen rectangle is mapped to its parent's client area, two points for
        // the two corners; a top-level window keeps screen coordinates.
        if (HWND parent = ::GetParent(FHandle.get()); parent && (::GetWindowLongW(FHandle.get(), GWL_STYLE) & WS_CHILD))
            ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
        // The base SetBounds is used so no SetWindowPos is sent back to the window.
        TControl::SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    // Resize runs only when the size changed, not for a move alone.
    if (!(pos->flags & SWP_NOSIZE)) Resize();
}

void TWinControl::DestroyingWindow() {
    // Keep the text for the next window of this control.
    TControl::SetText(Text());
    if (ShowHint() && !Hint().empty()) HintWindow().Remove(FHandle.get());
}

// The menu of the graphic child under the point, else this control's own.
// The menu key gives (-1, -1): the menu then opens at the control's corner.
void TWinControl::ContextMenu(TMessage& message) {
    POINT p{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
    const bool fromKey = p.x == -1 && p.y == -1;
    POINT local = p;
    ::ScreenToClient(FHandle.get(), &local);
    TControl* target = fromKey ? nullptr : GraphicChildAt(local.x, local.y);
    // A graphic child without a menu leaves the choice to this control.
    if (!target || !target->PopupMenu) target = this;
    if (!target->PopupMenu) {
        // DefWindowProc passes a child window's WM_CONTEXTMENU on to its parent.
        DefaultHandler(message);
        return;
    }
    if (fromKey) {
        // From the keyboard the menu opens at the client top-left, converted to screen.
        p = {0, 0};
        ::ClientToScreen(FHandle.get(), &p);
    }
    target->PopupMenu->Popup(target, p.x, p.y);
}

void TWinControl::WndProc(TMessage& message) {
    // Cases that return end here; those that break go on to DefaultHandler.
    switch (message.Msg) {
        case WM_CONTEXTMENU: ContextMenu(message); return;
        case WM_PAINT: PaintHandler(message); return;
        case WM_ERASEBKGND:
            // A system control erases its own background; the plain class fills it with the
            // control colour.
            if (FDefWndProc != DefWindowProcW) break;
            EraseBackground(message);
            return;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
            if (RouteMouse(message)) return;
            break;
        case WM_SETCURSOR:
            if (SetCursorHandler(message)) return;
            break;
        case WM_COMMAND:
            // A zero lParam is a menu or accelerator command, not one from a child control.
            if (!message.LParam) break;
            ForwardToChild(message);
            return;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX: ForwardToChild(message); return;
        case WM_SETFOCUS:
            DefaultHandler(message);
            DoEnter();
            return;
        case WM_KILLFOCUS:
            DefaultHandler(message);
            DoExit();
            return;
        case WM_KEYDOWN:
            if (KeyDownHandler(message)) return;
            break;
        case WM_CHAR:
            if (CharHandler(message)) return;
            break;
        case WM_WINDOWPOSCHANGED: WindowPosChanged(message); return;
        // DestroyingWindow runs first; the break lets the base procedure handle WM_DESTROY too.
        case WM_DESTROY: DestroyingWindow(); break;
        case CN_COMMAND:
            // Only EN_CHANGE is acted on; other reflected notifications return with Result 0.
            if (HIWORD(message.WParam) == EN_CHANGE) Change();
            return;
        default: break;
    }
    DefaultHandler(message);
}

}  // namespace quirn
