#include "components/SHBFFEX.h"

#include <shlobj.h>

#include "platform/Com_win.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "ui/Forms.h"

namespace quirn {

namespace {

// The CSIDL of each member of TSelectFolder and TRootFolder, by index; the
// Manual entry falls back to the desktop.
constexpr int kSpecialFolders[] = {
    CSIDL_DESKTOP, CSIDL_DESKTOP, CSIDL_DRIVES,    CSIDL_DESKTOPDIRECTORY, CSIDL_FAVORITES, CSIDL_PROGRAMS,
    CSIDL_RECENT,  CSIDL_SENDTO,  CSIDL_STARTMENU, CSIDL_STARTUP,          CSIDL_TEMPLATES,
};
constexpr int kManualIndex = 1;

// The option bits and the dialog flag of each, in declaration order.
constexpr struct {
    TSHBrowseOption option;
    UINT flag;
} kOptionFlags[] = {
    {sboDontGoBelowDomain, BIF_DONTGOBELOWDOMAIN},
    {sboReturnFSAncestors, BIF_RETURNFSANCESTORS},
    {sboReturnOnlyFSDirs, BIF_RETURNONLYFSDIRS},
    {sboStatusTextAndShowPath, BIF_STATUSTEXT},
    {sboStatusText, BIF_STATUSTEXT},
};

// A block from the shell's allocator (an identifier list or a buffer),
// given back to it exactly once.
template <class T>
class TShellBlock {
public:
    TShellBlock() = default;
    TShellBlock(IMalloc* allocator, T* block) : FAllocator(allocator), FBlock(block) {}
    ~TShellBlock() {
        if (FBlock) FAllocator->Free(FBlock);
    }
    TShellBlock(TShellBlock&& other) noexcept : FAllocator(other.FAllocator), FBlock(other.FBlock) {
        other.FBlock = nullptr;
    }
    TShellBlock& operator=(TShellBlock&&) = delete;
    TShellBlock(const TShellBlock&) = delete;
    TShellBlock& operator=(const TShellBlock&) = delete;
    T* get() const { return FBlock; }
    explicit operator bool() const { return FBlock != nullptr; }

private:
    IMalloc* FAllocator = nullptr;
    T* FBlock = nullptr;
};

using TIdList = TShellBlock<ITEMIDLIST>;

// A shell folder answers for its own children only: the item is asked about
// in the folder that holds it (the desktop itself for a top-level item).
bool IsFolderItem(LPCITEMIDLIST item) {
    TComPtr<IShellFolder> parent;
    LPCITEMIDLIST child = nullptr;
    if (FAILED(::SHBindToParent(item, IID_IShellFolder, reinterpret_cast<void**>(parent.Receive()), &child)))
        return false;
    SFGAOF attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER;
    if (FAILED(parent->GetAttributesOf(1, &child, &attributes))) return false;
    return (attributes & (SFGAO_FOLDER | SFGAO_HASSUBFOLDER)) != 0;
}

// The folder of a TSelectFolder or TRootFolder index: the named one for
// Manual when it parses and is a folder, else the special folder; none when
// the shell has no such folder.
TIdList FolderIdList(IMalloc* allocator, IShellFolder* desktop, int index, const std::string& name) {
    if (index == kManualIndex && !name.empty()) {
        std::wstring wide = Utf8ToWide(name);
        ULONG eaten = 0;
        LPITEMIDLIST parsed = nullptr;
        if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, wide.data(), &eaten, &parsed, nullptr)) && parsed) {
            TIdList list(allocator, parsed);
            if (IsFolderItem(list.get())) return list;
        }
    }
    LPITEMIDLIST special = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, kSpecialFolders[index], &special))) return {allocator, special};
    return {};
}

std::string PathOf(LPCITEMIDLIST item) {
    wchar_t path[MAX_PATH + 1] = {};
    if (!item || !::SHGetPathFromIDListW(item, path)) return {};
    return WideToUtf8(path);
}

// The owner stays disabled while the dialog runs and comes to the front after.
class TModalOwner {
public:
    explicit TModalOwner(HWND owner) : FOwner(owner) {
        if (FOwner) ::EnableWindow(FOwner, FALSE);
    }
    ~TModalOwner() {
        if (!FOwner) return;
        ::EnableWindow(FOwner, TRUE);
        ::SetForegroundWindow(FOwner);
    }
    TModalOwner(const TModalOwner&) = delete;
    TModalOwner& operator=(const TModalOwner&) = delete;

private:
    HWND FOwner;
};

}  // namespace

bool TSHBrowseForFolderEx::Execute() {
    FFolderPath.clear();
    FDisplayName.clear();
    // The dialog's tree needs COM on this thread.
    TComApartment apartment(COINIT_APARTMENTTHREADED);
    TComPtr<IMalloc> allocator;
    TComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetMalloc(allocator.Receive())) || !allocator) return false;
    if (FAILED(::SHGetDesktopFolder(desktop.Receive())) || !desktop) return false;

    TIdList start = FolderIdList(allocator.Get(), desktop.Get(), static_cast<int>(SelectFolder), SelectFolderName);
    FStartFolderId = start.get();
    TScopeExit clearStart([this] { FStartFolderId = nullptr; });
    TIdList root = FolderIdList(allocator.Get(), desktop.Get(), static_cast<int>(RootFolder), RootFolderName);
    if (!root) return false;
    TShellBlock<wchar_t> name(allocator.Get(), static_cast<wchar_t*>(allocator->Alloc(MAX_PATH * sizeof(wchar_t))));
    if (!name) return false;
    name.get()[0] = L'\0';

    const std::wstring title = Utf8ToWide(Caption);
    BROWSEINFOW info{};
    info.hwndOwner = Application().Handle();
    info.pidlRoot = root.get();
    info.pszDisplayName = name.get();
    info.lpszTitle = title.c_str();
    FShowPathInStatus = false;
    for (const auto& entry : kOptionFlags) {
        if (!(Options & entry.option)) continue;
        info.ulFlags |= entry.flag;
        if (entry.option == sboStatusTextAndShowPath) {
            FShowPathInStatus = true;
            break;
        }
    }
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(this);

    LPITEMIDLIST chosen;
    {
        TModalOwner owner(info.hwndOwner);
        chosen = ::SHBrowseForFolderW(&info);
    }
    if (!chosen) return false;
    TIdList result(allocator.Get(), chosen);
    FDisplayName = WideToUtf8(name.get());
    FFolderPath = PathOf(result.get());
    return true;
}

void TSHBrowseForFolderEx::DoSelectionChanged(HWND wnd, const std::string& path, std::string& showText,
                                              TOKButtonState& okButtonState) {
    if (OnSelectionChanged) OnSelectionChanged(this, wnd, path, showText, okButtonState);
}

int CALLBACK TSHBrowseForFolderEx::BrowseCallback(HWND wnd, UINT message, LPARAM lParam, LPARAM data) {
    auto* self = reinterpret_cast<TSHBrowseForFolderEx*>(data);
    if (!self) return 0;
    // An error of the event handler must not unwind through the shell.
    try {
        self->Callback(wnd, message, lParam);
    } catch (...) {
        HandleCurrentException();
    }
    return 0;
}

int TSHBrowseForFolderEx::Callback(HWND wnd, UINT message, LPARAM lParam) {
    std::string path, showText;
    TOKButtonState okButtonState = TOKButtonState::obsNone;
    if (message == BFFM_INITIALIZED) {
        if (FStartFolderId) ::SendMessageW(wnd, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(FStartFolderId));
        PlaceDialog(wnd);
    } else if (message == BFFM_SELCHANGED) {
        path = PathOf(reinterpret_cast<LPCITEMIDLIST>(lParam));
        DoSelectionChanged(wnd, path, showText, okButtonState);
    }
    if (FShowPathInStatus) showText = path;
    const std::wstring status = Utf8ToWide(showText);
    ::SendMessageW(wnd, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(status.c_str()));
    if (okButtonState == TOKButtonState::obsEnable) ::SendMessageW(wnd, BFFM_ENABLEOK, 0, 1);
    else if (okButtonState == TOKButtonState::obsDisable) ::SendMessageW(wnd, BFFM_ENABLEOK, 0, 0);
    return 0;
}

void TSHBrowseForFolderEx::PlaceDialog(HWND dialog) {
    switch (ShowStyle) {
        case TShowStyle::ssCenterScreen: CenterOnWorkArea(dialog); break;
        case TShowStyle::ssClient:
            if (auto* form = dynamic_cast<TCustomForm*>(Owner()); form && form->HandleAllocated())
                PlaceAtOwnerClient(*form, dialog);
            break;
        case TShowStyle::ssNone: break;
    }
}

void TSHBrowseForFolderEx::CenterOnWorkArea(HWND dialog) {
    RECT box{}, work{};
    ::GetWindowRect(dialog, &box);
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return;
    // Screen coordinates from 0: the work area's own left and top are not added.
    const int x = ((work.right - work.left) - (box.right - box.left)) / 2;
    const int y = ((work.bottom - work.top) - (box.bottom - box.top)) / 3;
    ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TSHBrowseForFolderEx::PlaceAtOwnerClient(TCustomForm& owner, HWND dialog) {
    POINT origin{0, 0};
    ::ClientToScreen(owner.Handle(), &origin);
    ::SetWindowPos(dialog, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace quirn
