// TSHBrowseForFolderEx shows the shell's folder-browsing dialog modally and
// returns the chosen folder. On top of the bare dialog it offers a root and
// an initially selected folder (a special folder or a name), the dialog's
// options as a set, three placements, a status line that can follow the
// selection, and an event on every selection change that may set the status
// text and enable or disable the OK button.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Classes.h"

namespace quirn {

class TCustomForm;

// The shell's special folders, in the same order for the initial selection
// and the root; the Manual entry uses the matching name (the desktop when
// that cannot be used).
enum class TSelectFolder {
    sfDesktop,
    sfManual,
    sfDrives,
    sfDesktopDir,
    sfFavorites,
    sfPrograms,
    sfRecent,
    sfSendTo,
    sfStartMenu,
    sfStartup,
    sfTemplates
};
enum class TRootFolder {
    rfDesktop,
    rfManual,
    rfDrives,
    rfDesktopDir,
    rfFavorites,
    rfPrograms,
    rfRecent,
    rfSendTo,
    rfStartMenu,
    rfStartup,
    rfTemplates
};

// Where the dialog goes: where the shell puts it, a third of the free
// height down the work area, or at the owner form's client origin.
enum class TShowStyle { ssNone, ssCenterScreen, ssClient };

// The members of the option set, one bit each in declaration order.
enum TSHBrowseOption : unsigned {
    sboDontGoBelowDomain = 1u << 0,
    sboReturnFSAncestors = 1u << 1,
    sboReturnOnlyFSDirs = 1u << 2,
    sboStatusTextAndShowPath = 1u << 3,  // a status line that shows the selected path
    sboStatusText = 1u << 4,
};
using TSHBrowseOptions = unsigned;

enum class TOKButtonState : std::uint8_t { obsNone, obsEnable, obsDisable };

// wnd is the dialog; path the selected item's file-system path or empty;
// showText (empty on entry) the status text to show; okButtonState
// (obsNone on entry) what to do with the OK button.
using TSHBrowseEvent = std::function<void(TComponent* sender, HWND wnd, const std::string& path, std::string& showText,
                                          TOKButtonState& okButtonState)>;

class TSHBrowseForFolderEx : public TComponent {
public:
    using TComponent::TComponent;

    TSelectFolder SelectFolder = TSelectFolder::sfDrives;
    std::string SelectFolderName;  // used only with sfManual
    std::string Caption;           // the line above the folder tree
    TSHBrowseOptions Options = sboReturnOnlyFSDirs;
    TSHBrowseEvent OnSelectionChanged;
    TRootFolder RootFolder = TRootFolder::rfDesktop;
    std::string RootFolderName;  // used only with rfManual
    TShowStyle ShowStyle = TShowStyle::ssClient;

    // Shows the dialog; true when the user chose an item. False also when
    // the shell could not show it. Both results are cleared first.
    virtual bool Execute();
    // The chosen folder's file-system path (empty for an item without one)
    // and the item's display name.
    const std::string& FolderPath() const { return FFolderPath; }
    const std::string& DisplayName() const { return FDisplayName; }

    // Raises OnSelectionChanged, if assigned, with this as the sender.
    virtual void DoSelectionChanged(HWND wnd, const std::string& path, std::string& showText,
                                    TOKButtonState& okButtonState);

    static void CenterOnWorkArea(HWND dialog);
    static void PlaceAtOwnerClient(TCustomForm& owner, HWND dialog);
    // The dialog's callback; data is the component. Always returns 0.
    static int CALLBACK BrowseCallback(HWND wnd, UINT message, LPARAM lParam, LPARAM data);
    const char* ClassName() const override { return "TSHBrowseForFolderEx"; }

private:
    int Callback(HWND wnd, UINT message, LPARAM lParam);
    void PlaceDialog(HWND dialog);

    std::string FFolderPath;
    std::string FDisplayName;
    // Alive only during Execute.
    void* FStartFolderId = nullptr;
    bool FShowPathInStatus = false;
};

}  // namespace quirn
