#include "components/DROPDST.h"

#include <shellapi.h>

#include <string>

#include "platform/Text.h"

namespace quirn {

namespace {

// The shell's drop memory is released on every way out of the handler.
class TDropFinisher {
public:
    explicit TDropFinisher(HDROP drop) : FDrop(drop) {}
    ~TDropFinisher() { ::DragFinish(FDrop); }
    TDropFinisher(const TDropFinisher&) = delete;
    TDropFinisher& operator=(const TDropFinisher&) = delete;

private:
    HDROP FDrop;
};

// The name at its full length: the shell gives the length first, so a long
// path is never cut into the name of another file or of none.
std::string DroppedName(HDROP drop, UINT index) {
    const UINT length = ::DragQueryFileW(drop, index, nullptr, 0);
    std::wstring name(static_cast<std::size_t>(length) + 1, L'\0');
    const UINT got = ::DragQueryFileW(drop, index, name.data(), length + 1);
    name.resize(got <= length ? got : length);
    return WideToUtf8(name);
}

}  // namespace

TDropDst::TDropDst(TComponent* owner) : TControlHook(owner) {}

void TDropDst::SetAcceptDrop(bool accept) {
    if (accept == FAcceptDrop) return;
    FAcceptDrop = accept;
    UpdateDragAccept();
}

void TDropDst::UpdateDragAccept() {
    HWND window = HookedHandle();
    if (window && window != CreatingHandle() && ::IsWindow(window)) ::DragAcceptFiles(window, FAcceptDrop);
}

void TDropDst::Loaded() {
    TControlHook::Loaded();
    UpdateDragAccept();
}

void TDropDst::HandleChanged(THandleChange kind) {
    TControlHook::HandleChanged(kind);
    UpdateDragAccept();
}

void TDropDst::HandleMessage(TMessage& message) {
    if (message.Msg != WM_DROPFILES) {
        TControlHook::HandleMessage(message);
        return;
    }
    auto drop = reinterpret_cast<HDROP>(message.WParam);
    TDropFinisher finisher(drop);
    try {
        DoFileDrop(drop);
    } catch (...) {
        HandleCurrentException();
    }
    message.Result = 0;
}

void TDropDst::DoFileDrop(HDROP drop) {
    if (!OnFileDrop) return;
    TStringList files;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) files.Add(DroppedName(drop, i));
    POINT point{};
    ::DragQueryPoint(drop, &point);
    OnFileDrop(this, files, point.x, point.y);
}

}  // namespace quirn
