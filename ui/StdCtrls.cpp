/*
 * Wraps the system's BUTTON, EDIT, LISTBOX, COMBOBOX and hot-key window classes as controls, and
 * paints labels that have no window of their own. CreateParams picks each window class and its
 * creation styles, and WindowCreated or WM_CREATE pushes state kept in fields into each new
 * window. Getters ask the window when one exists and fall back to the field. List boxes, check
 * boxes, radio buttons and hot-key boxes copy their window's state back on WM_DESTROY, so that
 * state survives RecreateWnd.
 */
#include "ui/StdCtrls.h"

#include <commctrl.h>

#include <utility>

#include "platform/Text.h"
#include "ui/Forms.h"

namespace quirn {

// ---- TLabel -----------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {}

void TLabel::SetFocusControl(TWinControl* control) {
    FFocusControl = control;
    // Asks to be told when control is removed, so that Notification clears the pointer instead of
    // leaving it pointing at a freed control.
    if (control) control->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component == FFocusControl) FFocusControl = nullptr;
}

void TLabel::Paint(HDC dc) {
    TCustomForm* form = ParentForm();
    TSelectObject font(dc, form ? form->FontHandle() : nullptr);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Enabled() ? clWindowText : clGrayText)));
    RECT r{0, 0, Width(), Height()};
    const std::wstring text = Utf8ToWide(Caption());
    // The first DrawTextW only measures into need (DT_CALCRECT); the second draws clipped to the
    // current size. Growth comes after drawing and only ever widens: a 120-pixel caption in a
    // 100-wide label sets width 120, while a 60-pixel one leaves it at 100.
    RECT need = r;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE);
    // A label grows to show its whole caption in whatever font renders it.
    if (need.right > Width()) SetWidth(need.right);
}

// ---- TButton ----------------------------------------------------------------

TButton::TButton(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

void TButton::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = L"BUTTON";
    params.Style |= BS_PUSHBUTTON | WS_TABSTOP;
}

void TButton::WndProc(TMessage& message) {
    // Only a reflected click is consumed here without reaching TWinControl::WndProc; every other
    // message, including other CN_COMMAND codes, goes on.
    if (message.Msg == CN_COMMAND && HIWORD(message.WParam) == BN_CLICKED) {
        Click();
        return;
    }
    TWinControl::WndProc(message);
}

// ---- TCustomEdit ------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetColor(clWindow);
}

void TCustomEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = L"EDIT";
    params.Style |= WS_TABSTOP | ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    if (FReadOnly) params.Style |= ES_READONLY;
    // Border styles are fixed when the window is created, which is why their setters call
    // RecreateWnd; any other border style gets neither edge nor border.
    if (FBorderStyle == TBorderStyle::bsSingle) {
        if (FCtl3D) params.ExStyle |= WS_EX_CLIENTEDGE;
        else params.Style |= WS_BORDER;
    }
}

// The length limit and the password character have no creation style, so they are sent once the
// window exists; 0 for either means nothing is sent.
void TCustomEdit::WindowCreated() {
    if (FMaxLength > 0) ::SendMessageW(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
    if (FPasswordChar) ::SendMessageW(Handle(), EM_SETPASSWORDCHAR, FPasswordChar, 0);
}

void TCustomEdit::DoEnter() {
    TWinControl::DoEnter();
    // With AutoSelect on, entering selects all text, after the base class has handled the entry.
    if (FAutoSelect) SelectAll();
}

void TCustomEdit::SelectAll() {
    // Start 0 and end -1 select the whole text; without a window nothing happens and nothing is
    // remembered.
    if (HandleAllocated()) ::SendMessageW(Handle(), EM_SETSEL, 0, -1);
}

namespace {

// The selection of an edit window as [start, end); empty without a window.
std::pair<DWORD, DWORD> EditSelection(const TCustomEdit& edit) {
    DWORD start = 0, end = 0;
    // Without a window both stay 0, so SelStart and SelLength report 0.
    if (edit.HandleAllocated())
        ::SendMessageW(const_cast<TCustomEdit&>(edit).Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                       reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

}  // namespace

int TCustomEdit::SelStart() const { return static_cast<int>(EditSelection(*this).first); }

int TCustomEdit::SelLength() const {
    const auto [start, end] = EditSelection(*this);
    return static_cast<int>(end - start);
}

void TCustomEdit::SetSelection(int start, int length) {
    // The end is start + length: start 2 and length 5 select [2, 7). Nothing is remembered without
    // a window.
    if (HandleAllocated()) ::SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(start), start + length);
}

void TCustomEdit::SetBorderStyle(TBorderStyle style) {
    // Equal values return early so the window is not recreated needlessly; a change needs
    // RecreateWnd because CreateParams reads the style.
    if (style == FBorderStyle) return;
    FBorderStyle = style;
    RecreateWnd();
}

void TCustomEdit::SetCtl3D(bool v) {
    if (v == FCtl3D) return;
    FCtl3D = v;
    RecreateWnd();
}

void TCustomEdit::SetPasswordChar(wchar_t c) {
    if (c == FPasswordChar) return;
    FPasswordChar = c;
    RecreateWnd();
}

void TCustomEdit::SetReadOnly(bool v) {
    // Read-only and the length limit can change on a live window by message, so no recreation is
    // needed.
    FReadOnly = v;
    if (HandleAllocated()) ::SendMessageW(Handle(), EM_SETREADONLY, v, 0);
}

void TCustomEdit::SetMaxLength(int v) {
    FMaxLength = v;
    // A limit of zero or less is sent as 0, whereas WindowCreated sends nothing for it.
    if (HandleAllocated()) ::SendMessageW(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(v > 0 ? v : 0), 0);
}

// ---- check boxes and radio buttons -----------------------------------------

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

TCheckBoxState TButtonControl::State() const {
    // Without a window the field is the state; with one, the window's check answers.
    if (!HandleAllocated()) return FState;
    const LRESULT s = ::SendMessageW(const_cast<TButtonControl*>(this)->Handle(), BM_GETCHECK, 0, 0);
    return s == BST_CHECKED         ? TCheckBoxState::cbChecked
           : s == BST_INDETERMINATE ? TCheckBoxState::cbGrayed
                                    : TCheckBoxState::cbUnchecked;
}

void TButtonControl::SetState(TCheckBoxState state) {
    FState = state;
    if (HandleAllocated()) {
        const WPARAM s = state == TCheckBoxState::cbChecked  ? BST_CHECKED
                         : state == TCheckBoxState::cbGrayed ? BST_INDETERMINATE
                                                             : BST_UNCHECKED;
        ::SendMessageW(Handle(), BM_SETCHECK, s, 0);
    }
}

void TButtonControl::WndProc(TMessage& message) {
    switch (message.Msg) {
        case CN_COMMAND:
            if (HIWORD(message.WParam) == BN_CLICKED) {
                // The auto styles have already toggled the window's check, so the field is
                // refreshed before Click runs handlers. Every CN_COMMAND code stops here.
                FState = State();
                Click();
            }
            return;
        case WM_CREATE:
            // The window must exist before BM_SETCHECK can restore the field's state into it.
            TWinControl::WndProc(message);
            SetState(FState);
            return;
        // Saves the check before the window goes, so a recreated window shows the same state.
        case WM_DESTROY: FState = State(); break;
        default: break;
    }
    TWinControl::WndProc(message);
}

void TCustomCheckBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = L"BUTTON";
    // AllowGrayed is read only here, so changing it affects the next window created.
    params.Style |= WS_TABSTOP | (AllowGrayed ? BS_AUTO3STATE : BS_AUTOCHECKBOX);
}

void TRadioButton::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = L"BUTTON";
    params.Style |= BS_AUTORADIOBUTTON;
}

// ---- TCustomRadioGroup ------------------------------------------------------

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner) : TWinControl(owner) {}

void TCustomRadioGroup::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = L"BUTTON";
    params.Style |= BS_GROUPBOX | WS_CLIPCHILDREN;
}

void TCustomRadioGroup::SetItems(const std::vector<std::string>& items) {
    // Old buttons are detached from the group and hidden, and the list forgets them; the new ones
    // follow the order of items.
    for (TRadioButton* b : FButtons) b->SetParent(nullptr), b->Hide();
    FButtons.clear();
    for (const auto& item : items) {
        auto& button = Make<TRadioButton>();
        button.SetCaption(item);
        button.SetParent(this);
        FButtons.push_back(&button);
    }
    ArrangeButtons();
}

void TCustomRadioGroup::ArrangeButtons() {
    const int count = static_cast<int>(FButtons.size());
    if (count == 0) return;
    // Rows share the height below a 14-pixel caption. Height 100 with 4 items gives step
    // (100-14-4)/4 = 20, so rows sit at 14, 34, 54 and 74, each 17 high, with 8-pixel side
    // margins. The step never falls below 1.
    const int top = 14, step = std::max(1, (Height() - top - 4) / count);
    for (int i = 0; i < count; ++i)
        FButtons[static_cast<std::size_t>(i)]->SetBounds(8, top + i * step, Width() - 16, std::min(step, 17));
}

void TCustomRadioGroup::Resize() { ArrangeButtons(); }

int TCustomRadioGroup::ItemIndex() const {
    // The first checked button wins; the result is -1 when none is checked.
    for (std::size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i]->Checked()) return static_cast<int>(i);
    return -1;
}

void TCustomRadioGroup::SetItemIndex(int index) {
    // Checks only the button at index; -1 or any out-of-range index leaves all of them unchecked.
    for (std::size_t i = 0; i < FButtons.size(); ++i) FButtons[i]->SetChecked(static_cast<int>(i) == index);
}

// ---- list and combo boxes ---------------------------------------------------

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetColor(clWindow);
}

void TCustomListBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = L"LISTBOX";
    params.Style |= WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY;
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomComboBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = L"COMBOBOX";
    params.Style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
    // A combo box's window height includes its drop-down list, so it gets at least 200.
    params.Height = std::max(params.Height, 200);
}

// Clears, refills in order, then selects FItemIndex; the selection must come after the items it
// refers to.
void TCustomListBox::LoadItems() {
    ::SendMessageW(Handle(), ResetMessage(), 0, 0);
    for (const auto& item : FItems)
        ::SendMessageW(Handle(), AddMessage(), 0, reinterpret_cast<LPARAM>(Utf8ToWide(item).c_str()));
    ::SendMessageW(Handle(), SetSelMessage(), static_cast<WPARAM>(FItemIndex), 0);
}

void TCustomListBox::WindowCreated() { LoadItems(); }

void TCustomListBox::SetItems(const std::vector<std::string>& items) {
    FItems = items;
    FItemIndex = -1;
    if (HandleAllocated()) LoadItems();
}

int TCustomListBox::ItemIndex() const {
    if (!HandleAllocated()) return FItemIndex;
    // While a window exists its selection is the answer, not FItemIndex, which a user's click does
    // not update.
    return static_cast<int>(::SendMessageW(const_cast<TCustomListBox*>(this)->Handle(), GetSelMessage(), 0, 0));
}

void TCustomListBox::SetItemIndex(int index) {
    // An index outside the items becomes -1: index 5 with 3 items selects nothing.
    if (index < -1 || index >= static_cast<int>(FItems.size())) index = -1;
    FItemIndex = index;
    if (HandleAllocated()) ::SendMessageW(Handle(), SetSelMessage(), static_cast<WPARAM>(index), 0);
}

void TCustomListBox::WndProc(TMessage& message) {
    // Keeps the window's selection so that LoadItems restores it in the next window.
    if (message.Msg == WM_DESTROY) FItemIndex = ItemIndex();
    TWinControl::WndProc(message);
}

// ---- TCustomHotKey ----------------------------------------------------------

namespace {

// Between the shortcut form (modifier bits 0x2000..0x8000) and the hot-key
// control's form (HOTKEYF_* in the high byte).
WPARAM ShortcutToHotKey(unsigned shortcut) {
    // For Ctrl+A, 0x4041 gives low byte 0x41 and flags HOTKEYF_CONTROL, making the word 0x0241.
    unsigned flags = 0;
    if (shortcut & scShift) flags |= HOTKEYF_SHIFT;
    if (shortcut & scCtrl) flags |= HOTKEYF_CONTROL;
    if (shortcut & scAlt) flags |= HOTKEYF_ALT;
    return MAKEWORD(shortcut & 0xFF, flags);
}

unsigned HotKeyToShortcut(LRESULT value) {
    // The reverse of ShortcutToHotKey: 0x0241 gives key 0x41 plus scCtrl, which is 0x4041. Flags
    // other than shift, control and alt are not carried over.
    const unsigned flags = HIBYTE(LOWORD(value));
    unsigned shortcut = LOBYTE(LOWORD(value));
    if (flags & HOTKEYF_SHIFT) shortcut |= scShift;
    if (flags & HOTKEYF_CONTROL) shortcut |= scCtrl;
    if (flags & HOTKEYF_ALT) shortcut |= scAlt;
    return shortcut;
}

}  // namespace

TCustomHotKey::TCustomHotKey(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetColor(clWindow);
}

void TCustomHotKey::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = HOTKEY_CLASSW;
    params.Style |= WS_TABSTOP;
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomHotKey::WindowCreated() { ::SendMessageW(Handle(), HKM_SETHOTKEY, ShortcutToHotKey(FHotKey), 0); }

unsigned TCustomHotKey::HotKey() const {
    if (!HandleAllocated()) return FHotKey;
    // Reads the window's current key, so a key the user typed is seen before destruction copies it
    // into the field.
    return HotKeyToShortcut(::SendMessageW(const_cast<TCustomHotKey*>(this)->Handle(), HKM_GETHOTKEY, 0, 0));
}

void TCustomHotKey::SetHotKey(unsigned shortcut) {
    // Only the low 16 bits are kept; ShortcutToHotKey then drops the bits between the key byte and
    // scShift.
    FHotKey = shortcut & 0xFFFF;
    if (HandleAllocated()) ::SendMessageW(Handle(), HKM_SETHOTKEY, ShortcutToHotKey(FHotKey), 0);
}

void TCustomHotKey::WndProc(TMessage& message) {
    // Saves the typed key so that a recreated window gets it back through WindowCreated.
    if (message.Msg == WM_DESTROY) FHotKey = HotKey();
    TWinControl::WndProc(message);
}

}  // namespace quirn
