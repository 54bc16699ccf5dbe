#include "components/CTLHOOK.h"

#include "platform/SysUtils.h"
#include "ui/Forms.h"

namespace quirn {

TControlHook::TControlHook(TComponent* owner) : TComponent(owner) {}

TControlHook::~TControlHook() {
    // An owned component is freed only by its owner's destruction; when the
    // hooked control owns this hook, its message entry is gone already and
    // there is nothing to put back.
    if (FHookedControl && OwnedBy(FHookedControl)) FHookedControl = nullptr;
    Unhook();
}

bool TControlHook::OwnedBy(const TComponent* component) const {
    for (const TComponent* c = Owner(); c; c = c->Owner())
        if (c == component) return true;
    return false;
}

void TControlHook::SetControl(TWinControl* control) {
    Unhook();
    FControl = control;
    // Told when the control goes, so that no stale reference is kept.
    if (control) control->FreeNotification(this);
    Hook();
}

void TControlHook::SetTarget(THookTarget target) {
    Unhook();
    FTarget = target;
    Hook();
}

void TControlHook::Loaded() {
    TComponent::Loaded();
    SetControl(FControl);
}

TCustomForm* TControlHook::FindOwnerForm(TComponent* component) {
    for (TComponent* c = component; c; c = c->Owner()) {
        if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
        if (auto* control = dynamic_cast<TControl*>(c)) return control->ParentForm();
    }
    return nullptr;
}

TWinControl* TControlHook::FindHookTarget() {
    if (FTarget == THookTarget::htForm) return FindOwnerForm(FControl ? static_cast<TComponent*>(FControl) : this);
    return FControl;
}

void TControlHook::Hook() {
    TWinControl* target = FindHookTarget();
    HWND handle = target ? target->Handle() : nullptr;
    if (!handle) {
        if (FTarget == THookTarget::htForm) throw Exception("フック先を特定できません。");
        return;
    }
    FHookedHandle = handle;
    FHookedControl = target;
    target->FreeNotification(this);
    FSavedWindowProc = target->WindowProc;
    target->WindowProc = [this](TMessage& message) { HookProc(message); };
}

void TControlHook::Unhook() {
    if (!FHookedControl) return;
    FHookedControl->WindowProc = FSavedWindowProc;
    FSavedWindowProc = nullptr;
    FHookedHandle = nullptr;
    FHookedControl = nullptr;
}

// The new window's handle is taken at the first message after WM_CREATE.
void TControlHook::HookProc(TMessage& message) {
    if (message.Msg == WM_CREATE) FHookedHandle = CreatingHandle();
    else if (message.Msg == WM_DESTROY) HandleChanged(THandleChange::hcGone);
    else if (FHookedHandle == CreatingHandle() && FHookedControl && FHookedControl->HandleAllocated())
        HandleChanged(THandleChange::hcCreated);
    HandleMessage(message);
}

void TControlHook::HandleChanged(THandleChange kind) {
    FHookedHandle = kind == THandleChange::hcGone || !FHookedControl ? nullptr : FHookedControl->Handle();
}

void TControlHook::HandleMessage(TMessage& message) {
    if (FSavedWindowProc) FSavedWindowProc(message);
}

void TControlHook::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    // The control is going away: its message entry goes with it.
    if (component == FHookedControl) {
        HandleChanged(THandleChange::hcGone);
        FHookedControl = nullptr;
        FSavedWindowProc = nullptr;
    }
    if (component == FControl) FControl = nullptr;
}

}  // namespace quirn
