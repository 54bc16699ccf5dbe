// The ellipsis edit box: a single-line text box with a small "..." button at
// its right end. Clicking the button, or Ctrl+Enter while it shows, raises
// OnButtonClick, with which a form opens a chooser and writes the choice back.
// The box also switches its background colour with the focus, can upper-case
// its first character, keeps the height its font gives, and never takes a
// line break from Enter.
//
// The window is a multi-line EDIT whenever the button may show, because only
// a multi-line edit honours a formatting rectangle (EM_SETRECT): that is how
// the text is kept from running under the button. The price is that Enter
// would insert a line break; the box remembers the text at Enter and puts it
// back at the next paint.
#pragma once

#include <optional>
#include <string>

#include "ui/ExtCtrls.h"
#include "ui/StdCtrls.h"

namespace quirn {

// When the button shows: never, only while the box has the focus, always.
enum class TEditStyle { esNormal, esEllipses, esAlwaysEllipses };

// The button, painted on the edit box it sits in (its parent and owner).
class TEllipsesButton : public TSpeedButton {
public:
    explicit TEllipsesButton(TComponent* owner);
    void Paint(HDC dc) override;
    // Clicks the button as the mouse would (Ctrl+Enter uses it).
    using TSpeedButton::Click;
    // Draws the button on its parent's window now, without a paint message
    // for the whole box.
    void PaintNow();
    const char* ClassName() const override { return "TEllipsesButton"; }

    // The left mouse button went down on the button and has not come up.
    bool Pressed = false;

protected:
    void MouseDown(int x, int y) override;
    void MouseUp(int x, int y) override;
};

class TEllipsesEdit : public TCustomEdit {
public:
    // The button is owned by the box and goes with it.
    explicit TEllipsesEdit(TComponent* owner);

    TEditStyle EditStyle() const { return FEditStyle; }
    // A new style re-creates the window (its style bits change) and lays out.
    void SetEditStyle(TEditStyle style);
    bool FirstCharUpper() const { return FFirstCharUpper; }
    // Turning it on upper-cases the first character of the current text.
    void SetFirstCharUpper(bool value);

    // The background while the box does not have the focus.
    TColor DeactiveColor = clWhite;
    // Raised by the button and by Ctrl+Enter; the sender is the edit box.
    TNotifyEvent OnButtonClick;
    // Raised in place of the text paste (Ctrl+V, the edit's menu) when the
    // clipboard holds no text, so that the form can take something else.
    TNotifyEvent OnPasteNoText;

    TEllipsesButton& Button() { return FButton; }
    // Whether the button shows now (EditStyle and focus).
    bool ButtonVisible() const;
    // The height the border and font give the box; it always keeps it.
    int PreferredHeight() const;
    // Places or hides the button and fits the text area beside it.
    void UpdateButtonLayout();

    void Loaded() override;
    const char* ClassName() const override { return "TEllipsesEdit"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void WindowCreated() override;
    void WndProc(TMessage& message) override;
    void Resize() override;
    void DoEnter() override;
    void DoExit() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyPress(wchar_t& key) override;

private:
    void PasteFirstLine();
    void ButtonClick(TComponent* sender);
    void ApplyFirstCharUpper();
    void KeepPreferredHeight();

    TEllipsesButton& FButton;
    TEditStyle FEditStyle = TEditStyle::esEllipses;
    bool FFirstCharUpper = false;
    TColor FActiveColor = clWhite;
    // The text at the last Enter, until the next paint puts it back; an
    // empty text is put back too.
    std::optional<std::string> FPendingText;
};

}  // namespace quirn
