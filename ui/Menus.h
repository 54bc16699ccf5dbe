// A context menu: a list of items, shown at a point of the screen with the
// system's popup menu. The chosen item's OnClick runs after the menu has
// closed. A test's TDialogScript (Dialogs.h) answers in place of the real
// menu and sees its items as they would have been shown.
#pragma once

#include <string>
#include <vector>

#include "ui/Controls.h"

namespace quirn {

struct TMenuItem {
    std::string Caption;
    bool Enabled = true;
    TNotifyEvent OnClick;
};

class TPopupMenu : public TComponent {
public:
    using TComponent::TComponent;

    std::vector<TMenuItem> Items;
    // Runs before the menu shows, to grey or enable the items.
    TNotifyEvent OnPopup;
    // The control whose menu this was at the last Popup (null before).
    TControl* PopupComponent() const { return FPopupComponent; }

    // Shows the menu for control at the screen point (x, y) and runs the
    // chosen item, when one was chosen and it is enabled.
    void Popup(TControl* control, int x, int y);
    const char* ClassName() const override { return "TPopupMenu"; }

private:
    int Track(HWND owner, int x, int y) const;
    TControl* FPopupComponent = nullptr;
};

}  // namespace quirn
