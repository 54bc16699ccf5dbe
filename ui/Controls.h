// Controls of the Win32 user interface. TControl is anything placed on a
// parent; TGraphicControl has no window of its own and is painted by its
// parent (labels, images, speed buttons, shapes); TWinControl owns a window.
//
// Every window a TWinControl creates is a superclass of its Win32 class whose
// procedure hands each message, from the very first, to the control's
// WindowProc: a replaceable entry (an object and method) that starts out as
// the control's own WndProc. It belongs to the control object, so whatever is
// put there stays in place when the window is destroyed and created again.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "imaging/Graphics.h"
#include "platform/Handles_win.h"

namespace quirn {

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// The message entry of a control: object plus method.
using TWndMethod = std::function<void(TMessage&)>;
using TNotifyEvent = std::function<void(TComponent* sender)>;

enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;
TShiftState KeyboardShiftState();

// Shows an exception that escaped a message handler in the default error box
// (the application's HandleException); a window procedure never lets it pass.
void HandleCurrentException();

enum class TCursor { crDefault, crArrow, crIBeam, crHandPoint };
enum class TBorderStyle { bsNone, bsSingle };

// Messages the parent forwards to the child control they concern.
constexpr UINT CN_BASE = WM_APP + 0x3000;
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND;
constexpr UINT CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT;
constexpr UINT CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC;
constexpr UINT CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN;
constexpr UINT CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;

class TWinControl;
class TCustomForm;
class TPopupMenu;

// The window procedures of every control window (see above).
LRESULT CALLBACK ControlWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ControlInitWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return FParent; }
    // Places the control on a parent (or takes it off with null).
    virtual void SetParent(TWinControl* parent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
    void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
    void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
    void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
    virtual int ClientWidth() const { return FWidth; }
    virtual int ClientHeight() const { return FHeight; }

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool enabled);

    virtual std::string Text() const { return FText; }
    virtual void SetText(const std::string& text);
    std::string Caption() const { return Text(); }
    void SetCaption(const std::string& text) { SetText(text); }

    const std::string& Hint() const { return FHint; }
    // A control shows its hint when ShowHint is on (the form's own setting
    // does not matter).
    void SetHint(const std::string& hint);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool show);

    TColor Color() const { return FColor; }
    virtual void SetColor(TColor color);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor) { FCursor = cursor; }

    // The form the control stands on (following parents), or null.
    TCustomForm* ParentForm() const;
    virtual void Invalidate();
    virtual void Repaint();
    // Sends a message straight to the control's message entry.
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    const char* ClassName() const override { return "TControl"; }

    // The replaceable message entry (see above).
    TWndMethod WindowProc;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    // Shown on a right click (or the menu key) over the control; not owned.
    TPopupMenu* PopupMenu = nullptr;

protected:
    virtual void WndProc(TMessage& message);
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(int x, int y);
    virtual void MouseUp(int x, int y);
    virtual void HintChanged() {}
    bool FMouseInControl = false;

private:
    friend class TWinControl;
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    std::string FText;
    std::string FHint;
    bool FShowHint = false;
    TColor FColor = clBtnFace;
    TCursor FCursor = TCursor::crDefault;
};

// A control that is painted on its parent's window.
class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    // Paints in the control's own coordinates (0, 0 is its top-left).
    virtual void Paint(HDC dc) = 0;
    // Paints on the parent's device context, clipped to the control's
    // rectangle with the origin at its top-left; the context's state is put
    // back afterwards. Nothing for a hidden or empty control.
    void PaintInParent(HDC parentDC);
    const char* ClassName() const override { return "TGraphicControl"; }
};

struct TCreateParams {
    std::wstring WinClassName;  // the Win32 class this control's window class is made from
    std::wstring Caption;
    DWORD Style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    HWND Handle();  // creates the window on demand
    bool HandleAllocated() const { return static_cast<bool>(FHandle); }
    void HandleNeeded() { Handle(); }
    // Destroys the window and makes a new one, children included.
    void RecreateWnd();
    void DestroyHandle();

    // Child controls: graphic ones first, then windowed ones, each group in
    // the order the controls were placed on this one.
    int ControlCount() const { return static_cast<int>(FControls.size() + FWinControls.size()); }
    TControl* Controls(int index) const;

    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int order);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool stop) { FTabStop = stop; }
    bool Focused() const;
    virtual bool CanFocus() const;
    virtual void SetFocus();
    // Windowed children that take the Tab key, in tab order.
    std::vector<TWinControl*> TabList() const;

    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    std::string Text() const override;
    void SetText(const std::string& text) override;
    void SetColor(TColor color) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void Invalidate() override;
    void Repaint() override;

    HFONT Font() const;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    std::function<void(TComponent* sender, WORD& key, TShiftState shift)> OnKeyDown;
    std::function<void(TComponent* sender, wchar_t& key)> OnKeyPress;
    TNotifyEvent OnChange;
    const char* ClassName() const override { return "TWinControl"; }

    // The control a window belongs to, or null.
    static TWinControl* FromHandle(HWND window);

protected:
    virtual void CreateParams(TCreateParams& params);
    virtual void CreateWnd();
    // Called after the window exists and its children have been created.
    virtual void WindowCreated() {}
    void WndProc(TMessage& message) override;
    // Lets the window's own class procedure handle the message.
    void DefaultHandler(TMessage& message);
    virtual void PaintControls(HDC dc);
    virtual void DoEnter();
    virtual void DoExit();
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyPress(wchar_t& key);
    virtual void Resize() {}
    virtual void Change();
    // Registers the window's hint with the application's hint display.
    void HintChanged() override;
    // The brush for WM_CTLCOLOR*: the control's colour.
    virtual LRESULT ControlColor(HDC dc);

private:
    friend class TControl;
    friend LRESULT CALLBACK ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK ControlInitWndProc(HWND, UINT, WPARAM, LPARAM);
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void Attach(HWND window);
    void Detach();
    TGraphicControl* GraphicChildAt(int x, int y) const;
    bool RouteMouse(TMessage& message);
    void ForwardToChild(TMessage& message);
    void PaintHandler(TMessage& message);
    // The message handlers of WndProc; those that return bool return true
    // when they handled the message, so that it goes no further.
    void EraseBackground(TMessage& message);
    bool SetCursorHandler(TMessage& message);
    bool KeyDownHandler(TMessage& message);
    bool CharHandler(TMessage& message);
    void WindowPosChanged(TMessage& message);
    void DestroyingWindow();
    void ContextMenu(TMessage& message);
    TWindowHandle FHandle;  // destroyed with the control; let go when the window goes first
    WNDPROC FDefWndProc = nullptr;
    std::vector<TControl*> FControls;
    std::vector<TWinControl*> FWinControls;
    int FTabOrder = -1;
    bool FTabStop = false;
    TGdiBrush FBrush;
    TColor FBrushColor = clNone;
    TGraphicControl* FMouseCapture = nullptr;
};

// A canvas on a device context that someone else owns.
class TDCCanvas final : public TCanvas {
public:
    explicit TDCCanvas(HDC dc) : FDC(dc) {}
    HDC Handle() const override { return FDC; }

private:
    HDC FDC;
};

}  // namespace quirn
