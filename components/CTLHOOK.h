// TControlHook puts itself in front of the message handling of one windowed
// control, or of the form that holds it, so that it sees every message of
// that window and notices when the window is destroyed and made again.
//
// It does not subclass the Win32 window. It replaces the control object's
// message entry (WindowProc), which belongs to the object and outlives any
// one window of it; so the hook survives re-creation of the window. Hooks on
// one control chain up: the later one sees each message first and passes it
// to the earlier one. They must be removed in the reverse order of hooking,
// since each puts back the entry it found.
#pragma once

#include <windows.h>

#include "ui/Controls.h"

namespace quirn {

// What to hook: Control itself, or the form found from it.
enum class THookTarget { htControl, htForm };

// What happened to the hooked window: it was destroyed or its control is
// going away, or a new window exists.
enum class THandleChange { hcGone = 1, hcCreated = 2 };

class TControlHook : public TComponent {
public:
    explicit TControlHook(TComponent* owner);
    ~TControlHook() override;

    // Setting either (also to its present value) unhooks and hooks again.
    TWinControl* Control() const { return FControl; }
    void SetControl(TWinControl* control);
    THookTarget Target() const { return FTarget; }
    void SetTarget(THookTarget target);

    // The control whose message entry is replaced now, and its window: null
    // when it has none, CreatingHandle() while a new one is being made.
    TWinControl* HookedControl() const { return FHookedControl; }
    HWND HookedHandle() const { return FHookedHandle; }
    static HWND CreatingHandle() { return reinterpret_cast<HWND>(static_cast<INT_PTR>(-1)); }

    // Raises "フック先を特定できません。" when Target is htForm and no form
    // with a window is found; with htControl and no control it does nothing.
    void Hook();
    void Unhook();

    // The form a component stands on or belongs to, or null.
    static TCustomForm* FindOwnerForm(TComponent* component);
    TWinControl* FindHookTarget();

    void Loaded() override;
    const char* ClassName() const override { return "TControlHook"; }

protected:
    virtual void HandleChanged(THandleChange kind);
    // Every message of the hooked window; passes it on unchanged.
    virtual void HandleMessage(TMessage& message);
    void Notification(TComponent* component, TOperation operation) override;

private:
    void HookProc(TMessage& message);
    bool OwnedBy(const TComponent* component) const;

    TWinControl* FControl = nullptr;
    THookTarget FTarget = THookTarget::htControl;
    TWinControl* FHookedControl = nullptr;
    HWND FHookedHandle = nullptr;
    TWndMethod FSavedWindowProc;
};

}  // namespace quirn
