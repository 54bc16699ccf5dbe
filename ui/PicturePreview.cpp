// The preview pane of the open-picture dialog: a custom template beside the
// Explorer-style dialog's own controls, and a hook that reads the selected
// file and draws it.
#include <windows.h>

#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <vector>

#include "platform/Handles_win.h"
#include "imaging/PictureHeader.h"
#include "imaging/Graphics.h"
#include "platform/files/Streams.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"

namespace quirn {

struct TPreviewPane {
    TOpenPictureDialog::TPictureReader reader;
    std::unique_ptr<TGraphic> picture;
    TGlobalHandle dialogTemplate;
};

namespace {

constexpr WORD kStaticClass = 0x0082;

// An in-memory dialog template (DLGTEMPLATE and its items, each item on a
// DWORD boundary).
class TTemplateWriter {
public:
    TTemplateWriter(DWORD style, short cx, short cy, WORD items) {
        Dword(style);
        Dword(0);
        FWords.push_back(items);
        for (short v : {short(0), short(0), cx, cy}) FWords.push_back(static_cast<WORD>(v));
        FWords.insert(FWords.end(), {0, 0, 0});  // no menu, the default class, no title
    }
    void Item(DWORD style, DWORD exStyle, short x, short y, short cx, short cy, WORD id) {
        if (FWords.size() % 2) FWords.push_back(0);
        Dword(style);
        Dword(exStyle);
        for (short v : {x, y, cx, cy}) FWords.push_back(static_cast<WORD>(v));
        FWords.insert(FWords.end(), {id, 0xFFFF, kStaticClass, 0, 0});  // static, no text, no data
    }
    TGlobalHandle Release() const {
        TGlobalHandle memory(::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, FWords.size() * sizeof(WORD)));
        if (memory) std::copy(FWords.begin(), FWords.end(), static_cast<WORD*>(static_cast<void*>(memory.get())));
        return memory;
    }

private:
    void Dword(DWORD v) { FWords.insert(FWords.end(), {LOWORD(v), HIWORD(v)}); }
    std::vector<WORD> FWords;
};

// The standard controls take the place of stc32; the pane's two controls
// stand to its right (and not below its bottom edge), so the dialog moves
// them right by the width the standard controls need, and not down.
TGlobalHandle MakeTemplate() {
    TTemplateWriter t(WS_CHILD | WS_CLIPSIBLINGS | DS_3DLOOK | DS_CONTROL, 130, 120, 3);
    t.Item(WS_CHILD, 0, 0, 0, 4, 120, stc32);
    t.Item(WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 8, 4, 118, 10, TOpenPictureDialog::PreviewSizeId);
    t.Item(WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, WS_EX_CLIENTEDGE, 8, 16, 118, 100, TOpenPictureDialog::PreviewImageId);
    return t.Release();
}

std::unique_ptr<TGraphic> ReadRegisteredPicture(const std::string& fileName) {
    TPicture picture;
    picture.LoadFromFile(fileName);
    if (picture.Empty()) return nullptr;
    auto copy = picture.Graphic()->NewOfSameClass();
    copy->Assign(*picture.Graphic());
    return copy;
}

// A header that promises more pixels than a preview needs (a few bytes of
// compressed data can promise gigabytes) is not read at all: the dialog
// must stay responsive whatever file the user passes over.
constexpr std::uint64_t kMaxPreviewPixels = 64ull * 1024 * 1024;

bool SmallEnoughToPreview(const std::string& path) {
    std::uint8_t head[PictureHeadSize] = {};
    std::size_t read = 0;
    try {
        TFileStream file(path, TFileMode::fmOpenRead);
        read = file.Read(head, sizeof head);
    } catch (...) {
        return false;
    }
    const std::optional<std::uint64_t> pixels = DeclaredPixels(head, read);
    return !pixels || *pixels <= kMaxPreviewPixels;
}

std::string SelectedPath(HWND hook) {
    std::vector<wchar_t> path(32768, L'\0');
    const LRESULT length = ::SendMessageW(::GetParent(hook), CDM_GETFILEPATH, static_cast<WPARAM>(path.size()),
                                          reinterpret_cast<LPARAM>(path.data()));
    if (length <= 0) return {};
    return WideToUtf8(path.data());
}

void ShowSelection(HWND hook, TPreviewPane& pane) {
    pane.picture.reset();
    const std::string path = SelectedPath(hook);
    if (!path.empty() && FileExists(path) && SmallEnoughToPreview(path)) {
        try {
            pane.picture = pane.reader ? pane.reader(path) : ReadRegisteredPicture(path);
        } catch (...) {
            // A file that cannot be read shows nothing; the dialog goes on.
            pane.picture.reset();
        }
    }
    if (pane.picture && pane.picture->GetEmpty()) pane.picture.reset();
    const std::string size =
        pane.picture ? IntToStr(pane.picture->GetWidth()) + " × " + IntToStr(pane.picture->GetHeight()) : "";
    ::SetDlgItemTextW(hook, TOpenPictureDialog::PreviewSizeId, Utf8ToWide(size).c_str());
    ::InvalidateRect(::GetDlgItem(hook, TOpenPictureDialog::PreviewImageId), nullptr, TRUE);
}

// The picture scaled to fit the box with its proportions kept, centred.
TRect FitInto(const RECT& box, int width, int height) {
    const long long boxW = box.right - box.left, boxH = box.bottom - box.top;
    long long w = boxW, h = boxW * height / width;
    if (h > boxH) {
        h = boxH;
        w = boxH * width / height;
    }
    w = std::max(w, 1LL);
    h = std::max(h, 1LL);
    const int left = box.left + static_cast<int>((boxW - w) / 2), top = box.top + static_cast<int>((boxH - h) / 2);
    return {left, top, left + static_cast<int>(w), top + static_cast<int>(h)};
}

void DrawPreview(const DRAWITEMSTRUCT& item, const TPreviewPane& pane) {
    ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
    if (!pane.picture) return;
    TDCCanvas canvas(item.hDC);
    pane.picture->Draw(canvas, FitInto(item.rcItem, pane.picture->GetWidth(), pane.picture->GetHeight()));
}

UINT_PTR CALLBACK PreviewHook(HWND hook, UINT msg, WPARAM, LPARAM lParam) {
    auto* pane = reinterpret_cast<TPreviewPane*>(::GetWindowLongPtrW(hook, DWLP_USER));
    try {
        switch (msg) {
            case WM_INITDIALOG: {
                const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
                ::SetWindowLongPtrW(hook, DWLP_USER, static_cast<LONG_PTR>(ofn->lCustData));
                const LRESULT font = ::SendMessageW(::GetParent(hook), WM_GETFONT, 0, 0);
                for (int id : {TOpenPictureDialog::PreviewSizeId, TOpenPictureDialog::PreviewImageId})
                    ::SendDlgItemMessageW(hook, id, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
                return TRUE;
            }
            case WM_NOTIFY:
                if (pane && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_SELCHANGE) ShowSelection(hook, *pane);
                return FALSE;
            case WM_DRAWITEM: {
                const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
                if (!pane || item->CtlID != TOpenPictureDialog::PreviewImageId) return FALSE;
                DrawPreview(*item, *pane);
                return TRUE;
            }
            default: return FALSE;
        }
    } catch (...) {
        // Nothing of the preview may take the dialog down.
        return FALSE;
    }
}

}  // namespace

TOpenPictureDialog::TOpenPictureDialog(TComponent* owner)
    : TOpenDialog(owner),
      FPane(std::make_unique<TPreviewPane>()) {}

TOpenPictureDialog::~TOpenPictureDialog() = default;

void TOpenPictureDialog::Customize(OPENFILENAMEW& ofn) {
    FPane->reader = PictureReader;
    FPane->picture.reset();
    FPane->dialogTemplate = MakeTemplate();
    if (!FPane->dialogTemplate) return;
    ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
    ofn.hInstance = reinterpret_cast<HINSTANCE>(FPane->dialogTemplate.get());
    ofn.lpfnHook = PreviewHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(FPane.get());
}

}  // namespace quirn
