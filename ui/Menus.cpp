/*
 * Turns Items into a system popup menu built afresh for each Popup and destroyed when Track
 * returns. Popup records the control, lets OnPopup adjust the items, and takes the choice from a
 * test's dialog script when one is set, otherwise from the real menu. It then runs OnClick only
 * for an enabled item.
 */
#include "ui/Menus.h"

#include "platform/OwnedHandle.h"
#include "platform/Text.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"

namespace quirn {

namespace {

struct TMenuTraits {
    static void Close(HMENU h) { ::DestroyMenu(h); }
};
using TMenuHandle = TOwnedHandle<HMENU, TMenuTraits>;

}  // namespace

// The index of the chosen item, or -1.
int TPopupMenu::Track(HWND owner, int x, int y) const {
    TMenuHandle menu(::CreatePopupMenu());
    if (!menu) return -1;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const UINT flags = MF_STRING | (Items[i].Enabled ? MF_ENABLED : MF_GRAYED);
        ::AppendMenuW(menu.get(), flags, i + 1, Utf8ToWide(Items[i].Caption).c_str());
    }
    const int chosen = static_cast<int>(
        ::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, owner, nullptr));
    // Command ids are index + 1 because 0 means nothing was chosen: picking the third item returns
    // 3, giving 2; dismissing the menu returns 0, giving -1.
    return chosen - 1;
}

void TPopupMenu::Popup(TControl* control, int x, int y) {
    FPopupComponent = control;
    if (OnPopup) OnPopup(this);
    int chosen = -1;
    if (TDialogScript* script = DialogScript()) {
        chosen = script->Popup(*this);
    } else {
        TCustomForm* form = control ? control->ParentForm() : nullptr;
        HWND owner = form ? form->Handle() : Application().Handle();
        chosen = Track(owner, x, y);
    }
    if (chosen < 0 || chosen >= static_cast<int>(Items.size())) return;
    const TMenuItem& item = Items[static_cast<std::size_t>(chosen)];
    if (item.Enabled && item.OnClick) item.OnClick(this);
}

}  // namespace quirn
