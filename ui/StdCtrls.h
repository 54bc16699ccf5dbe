// The standard controls: labels, buttons, edit boxes, check boxes, radio
// buttons and groups, list and combo boxes, hot-key boxes.
#pragma once

#include <string>
#include <vector>

#include "ui/Controls.h"

namespace quirn {

// A caption painted on the parent; Alt + its "&" letter focuses FocusControl.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    // The control that Alt with the caption's marked letter focuses; null when there is none, and
    // reset to null when that control is removed.
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* control);
    void Paint(HDC dc) override;
    const char* ClassName() const override { return "TLabel"; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TWinControl* FFocusControl = nullptr;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);
    const char* ClassName() const override { return "TButton"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;
};

// Border, 3D and password settings recreate the window when changed; read-only and the length
// limit change it live; a selection exists only while there is a window.
class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner);
    void SelectAll();
    // Both report 0 when there is no window.
    int SelStart() const;
    int SelLength() const;
    // Ignored without a window; nothing is kept for a later one.
    void SetSelection(int start, int length);
    // When on, which is the default, entering the edit selects its whole text.
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool v) { FAutoSelect = v; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle style);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool v);
    wchar_t PasswordChar() const { return FPasswordChar; }
    // 0 shows the text as typed; any other character masks each typed one.
    void SetPasswordChar(wchar_t c);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v);
    // Zero or less sets no limit of its own at creation.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int v);
    const char* ClassName() const override { return "TCustomEdit"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void WindowCreated() override;
    void DoEnter() override;

private:
    bool FAutoSelect = true;
    TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
    bool FCtl3D = true;
    wchar_t FPasswordChar = 0;
    bool FReadOnly = false;
    int FMaxLength = 0;
};

class TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
    const char* ClassName() const override { return "TEdit"; }
};

// cbGrayed maps to the system's indeterminate check.
enum class TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TButtonControl : public TWinControl {
public:
    explicit TButtonControl(TComponent* owner);
    // A grayed box counts as unchecked here.
    bool Checked() const { return State() == TCheckBoxState::cbChecked; }
    void SetChecked(bool checked) { SetState(checked ? TCheckBoxState::cbChecked : TCheckBoxState::cbUnchecked); }
    TCheckBoxState State() const;
    void SetState(TCheckBoxState state);
    const char* ClassName() const override { return "TButtonControl"; }

protected:
    void WndProc(TMessage& message) override;
    // The state while no window exists; it is refreshed on each click and on destruction, and
    // pushed into each new window on creation.
    TCheckBoxState FState = TCheckBoxState::cbUnchecked;
};

class TCustomCheckBox : public TButtonControl {
public:
    using TButtonControl::TButtonControl;
    // Chosen at window creation: three-state when true. Changing it later affects only the next
    // window.
    bool AllowGrayed = false;
    const char* ClassName() const override { return "TCustomCheckBox"; }

protected:
    void CreateParams(TCreateParams& params) override;
};

class TCheckBox : public TCustomCheckBox {
public:
    using TCustomCheckBox::TCustomCheckBox;
    const char* ClassName() const override { return "TCheckBox"; }
};

class TRadioButton : public TButtonControl {
public:
    using TButtonControl::TButtonControl;
    const char* ClassName() const override { return "TRadioButton"; }

protected:
    void CreateParams(TCreateParams& params) override;
};

// A group box holding one radio button per item.
class TCustomRadioGroup : public TWinControl {
public:
    explicit TCustomRadioGroup(TComponent* owner);
    // Replaces all buttons, one per item in order, and lays them out to the group's height.
    void SetItems(const std::vector<std::string>& items);
    // The index of the first checked button, or -1.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // Goes through at(), so a bad index throws std::out_of_range.
    TRadioButton* Buttons(int index) const { return FButtons.at(static_cast<std::size_t>(index)); }
    const char* ClassName() const override { return "TCustomRadioGroup"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void Resize() override;

private:
    void ArrangeButtons();
    // The radio buttons in item order; ArrangeButtons stacks them top to bottom.
    std::vector<TRadioButton*> FButtons;
};

class TRadioGroup : public TCustomRadioGroup {
public:
    using TCustomRadioGroup::TCustomRadioGroup;
    const char* ClassName() const override { return "TRadioGroup"; }
};

// List and combo boxes keep their items and selection while they have no window.
class TCustomListBox : public TWinControl {
public:
    explicit TCustomListBox(TComponent* owner);
    void SetItems(const std::vector<std::string>& items);
    const std::vector<std::string>& Items() const { return FItems; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    const char* ClassName() const override { return "TCustomListBox"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void WindowCreated() override;
    void WndProc(TMessage& message) override;
    // These four messages let a combo box reuse the list box's loading and selection logic with
    // its own CB_ messages.
    virtual UINT AddMessage() const { return LB_ADDSTRING; }
    virtual UINT ResetMessage() const { return LB_RESETCONTENT; }
    virtual UINT GetSelMessage() const { return LB_GETCURSEL; }
    virtual UINT SetSelMessage() const { return LB_SETCURSEL; }

private:
    void LoadItems();
    std::vector<std::string> FItems;
    // -1 for none. It holds the selection only while no window exists; with a window, the window's
    // selection wins and this copy is refreshed when the window is destroyed.
    int FItemIndex = -1;
};

class TListBox : public TCustomListBox {
public:
    using TCustomListBox::TCustomListBox;
    const char* ClassName() const override { return "TListBox"; }
};

// A drop-down combo whose items and selection work as in the list box.
class TCustomComboBox : public TCustomListBox {
public:
    using TCustomListBox::TCustomListBox;
    const char* ClassName() const override { return "TCustomComboBox"; }

protected:
    void CreateParams(TCreateParams& params) override;
    UINT AddMessage() const override { return CB_ADDSTRING; }
    UINT ResetMessage() const override { return CB_RESETCONTENT; }
    UINT GetSelMessage() const override { return CB_GETCURSEL; }
    UINT SetSelMessage() const override { return CB_SETCURSEL; }
};

class TComboBox : public TCustomComboBox {
public:
    using TCustomComboBox::TCustomComboBox;
    const char* ClassName() const override { return "TComboBox"; }
};

// Shortcut values: key code in the low byte; these bits for the modifiers.
constexpr unsigned scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

// Edits a shortcut in the sc* form above; the key is kept in FHotKey while no window exists.
class TCustomHotKey : public TWinControl {
public:
    explicit TCustomHotKey(TComponent* owner);
    // The shortcut in the sc* form, read from the window when there is one.
    unsigned HotKey() const;
    void SetHotKey(unsigned shortcut);
    const char* ClassName() const override { return "TCustomHotKey"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void WindowCreated() override;
    void WndProc(TMessage& message) override;

private:
    // Shortcut form, low 16 bits only.
    unsigned FHotKey = 0;
};

class THotKey : public TCustomHotKey {
public:
    using TCustomHotKey::TCustomHotKey;
    const char* ClassName() const override { return "THotKey"; }
};

}  // namespace quirn
