// TDropDst registers the hooked window with the shell as a target for
// dropped files and turns each drop into OnFileDrop, with the full path of
// every dropped file or folder and the drop point. The registration follows
// the window: a re-created window is registered again.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>

#include "components/CTLHOOK.h"
#include "platform/StringList.h"

namespace quirn {

// Files holds the dropped names in the shell's order and lives only during
// the call; x and y are the drop point in client coordinates of the window.
using TFileDropEvent = std::function<void(TComponent* sender, TStrings& files, int x, int y)>;

class TDropDst : public TControlHook {
public:
    explicit TDropDst(TComponent* owner);

    TFileDropEvent OnFileDrop;
    bool AcceptDrop() const { return FAcceptDrop; }
    void SetAcceptDrop(bool accept);
    // Tells the shell whether the hooked window, if it has one, takes drops.
    void UpdateDragAccept();

    void Loaded() override;
    const char* ClassName() const override { return "TDropDst"; }

protected:
    void HandleChanged(THandleChange kind) override;
    void HandleMessage(TMessage& message) override;
    virtual void DoFileDrop(HDROP drop);

private:
    bool FAcceptDrop = true;
};

}  // namespace quirn
