// Temporary stand-ins for the window's components that are not built yet:
// each keeps the interface the window uses and does nothing else.
#pragma once

#include <functional>
#include <string>

#include "platform/Bitmap.h"
#include "platform/StringList.h"
#include "platform/ui/StdCtrls.h"

namespace quirn {

// A value type for EditStyle; nothing in this header reads EditStyle, so the three choices behave
// alike here.
enum class TEditStyle { esNormal, esEllipses, esAlwaysEllipses };

class TEllipsesEdit : public TCustomEdit {
public:
    // The constructor paints the edit white, matching DeactiveColor's default; OnButtonClick,
    // EditStyle and DeactiveColor are plain fields that no method here reads or fires.
    explicit TEllipsesEdit(TComponent* owner) : TCustomEdit(owner) { SetColor(clWhite); }
    TNotifyEvent OnButtonClick;
    TEditStyle EditStyle = TEditStyle::esEllipses;
    TColor DeactiveColor = clWhite;
    const char* ClassName() const override { return "TEllipsesEdit"; }
};

enum class THookTarget { htControl, htForm };
using TFileDropEvent = std::function<void(TComponent* sender, TStrings& files, int x, int y)>;

// Keeps the control given to SetControl and an OnFileDrop handler; no method of this class calls
// OnFileDrop.
class TDropDst : public TComponent {
public:
    using TComponent::TComponent;
    void SetControl(TWinControl* control) { FControl = control; }
    TWinControl* Control() const { return FControl; }
    THookTarget Target = THookTarget::htControl;
    TFileDropEvent OnFileDrop;

private:
    // Null until SetControl is called; the component never deletes it.
    TWinControl* FControl = nullptr;
};

class TSHBrowseForFolderEx : public TComponent {
public:
    using TComponent::TComponent;
    // Execute returns false every time and leaves FolderPath as it was, so code that reads
    // FolderPath only after a true result never reads it.
    bool Execute() { return false; }
    std::string FolderPath;
};

}  // namespace quirn
