// The main window's full-size view and the previews' context menus.
#include <windows.h>

#include "app/ClipMain.h"
#include "app/PictureClipboard.h"
#include "io/PictureIO.h"
#include "platform/files/IniFile.h"
#include "ui/BusyCursor.h"

namespace quirn {

namespace {

// Keys for the view window's place. They are stored in the settings file under AutoSave's section,
// which is the Windows user name.
constexpr char kViewLeft[] = "ViewLeft";
constexpr char kViewTop[] = "ViewTop";
constexpr char kViewWidth[] = "ViewWidth";
constexpr char kViewHeight[] = "ViewHeight";

}  // namespace

// Any side other than Picture1 or Picture2 gives the extraction. The pointers are dereferenced, so
// this holds only after FormCreate has made the bitmaps.
TBitmap& TFQuirn::SideBitmap(TSide side) const {
    return side == TSide::Picture1 ? *SrcBitmap : side == TSide::Picture2 ? *DstBitmap : *ClipBitmap;
}

// Used as the view's title. A source side shows its file name without the folder, and the whole
// text when no file name can be taken from it.
std::string TFQuirn::SideName(TSide side) const {
    if (side == TSide::Extraction) return "抽出画像";
    const std::string path = (side == TSide::Picture1 ? SrcPathName : DstPathName).Text();
    const std::string name = ExtractFileName(path);
    return name.empty() ? path : name;
}

// An empty side opens nothing. The view is made on first use, with its own menu and the place
// saved last time. Later calls reuse it, switch the side, reset the zoom to 100 % and bring it to
// the front.
void TFQuirn::ShowView(TSide side) {
    if (SideBitmap(side).Empty()) return;
    if (!FView) {
        FView = std::make_unique<TPictureView>(nullptr);
        FView->Menu.Items = {{"コピー", true, [this](TComponent*) { CopyToClipboard(FViewSide); }},
                             {"名前を付けて保存", true, [this](TComponent*) { ViewSaveAs(); }}};
        LoadViewPlace();
    }
    // Must be set before UpdateView, which ignores every side but the one shown.
    FViewSide = side;
    FView->SetZoom(100);
    UpdateView(side);
    FView->Show();
    ::ShowWindow(FView->Handle(), SW_SHOW);
    ::SetForegroundWindow(FView->Handle());
}

// Called after each load, paste and comparison with the side that changed; the view follows only
// when it shows that side. Only the extraction gets a key (FClipKey), so its painted background
// appears as a checkerboard.
void TFQuirn::UpdateView(TSide side) {
    if (!FView || side != FViewSide) return;
    const std::optional<TColor> key = side == TSide::Extraction ? std::optional<TColor>(FClipKey) : std::nullopt;
    FView->SetPicture(SideBitmap(side), SideName(side), key);
}

// The view's picture written as the save command writes: the extraction with
// the background colour marked transparent, a source picture as it is.
void TFQuirn::ViewSaveAs() {
    // Writes what the view holds, not the working bitmap. An extraction is keyed by BGColor's
    // current text.
    if (!FView || FView->Picture().Empty()) return;
    if (!SavePicture.Execute()) return;
    TBusyCursor busy;
    if (FViewSide == TSide::Extraction) {
        SaveExtraction(FView->Picture(), BGColor.Text(), SavePicture.FileName);
        return;
    }
    SavePngFile(FView->Picture(), SavePicture.FileName);
}

void TFQuirn::SaveWithAlpha(bool cut) {
    // The box and the alpha plane come from the last comparison's kept set: 255 for each kept
    // pixel and 0 for the rest, in the order of FClipKept.Kept. For a box at X 10, Y 20, the piece
    // is saved with offset (10, 20), and the alpha is cut to the same box using FClipKept.Width as
    // the row length.
    const TPieceBox box = KeptBox(FClipKept);
    if (ClipImage.Picture().Empty() || (cut && box.Empty())) return;
    if (!SavePicture.Execute()) return;
    TBusyCursor busy;
    std::vector<std::uint8_t> alpha(FClipKept.Kept.size());
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = FClipKept.Kept[i] ? 255 : 0;
    if (!cut) {
        SavePngFile(*ClipBitmap, SavePicture.FileName, {.Alpha = &alpha});
        return;
    }
    TBitmap piece;
    CutPiece(*ClipBitmap, box, piece);
    const std::vector<std::uint8_t> pieceAlpha = CutPlane(alpha, FClipKept.Width, box);
    SavePngFile(piece, SavePicture.FileName, {.Alpha = &pieceAlpha, .Offset = TPngOffset{box.X, box.Y}});
}

void TFQuirn::DescribePreviewMenus() {
    // Each action finds its side through the control that the menu popped up on, so the same three
    // lambdas serve every preview.
    const auto open = [this](TComponent* menu) { ShowView(SideOf(static_cast<TPopupMenu*>(menu)->PopupComponent())); };
    const auto copy = [this](TComponent* menu) {
        CopyToClipboard(SideOf(static_cast<TPopupMenu*>(menu)->PopupComponent()));
    };
    const auto paste = [this](TComponent* menu) {
        PasteFromClipboard(SideOf(static_cast<TPopupMenu*>(menu)->PopupComponent()));
    };
    ClipMenu.Items = {{"拡大表示", true, open},
                      {"コピー", true, copy},
                      {"透過PNGで保存…", true, [this](TComponent*) { SaveWithAlpha(false); }},
                      {"切り抜いて保存…", true, [this](TComponent*) { SaveWithAlpha(true); }}};
    for (TPopupMenu* menu : {&SrcMenu, &DstMenu})
        menu->Items = {{"拡大表示", true, open}, {"コピー", true, copy}, {"貼り付け", true, paste}};
    // Pasting into a path field when the clipboard holds no text takes a clipboard picture as that
    // side's instead.
    for (TEllipsesEdit* field : {&SrcPathName, &DstPathName})
        field->OnPasteNoText = [this](TComponent* s) {
            if (ClipboardHasPicture()) PasteFromClipboard(SideOf(s));
        };
    // Runs as each menu opens. View and copy need a picture on the side. On the extraction, the
    // alpha saves also need the preview's picture, and the cut save needs a non-empty kept box. On
    // the two sides, paste needs a clipboard picture.
    const auto update = [this](TComponent* sender) {
        auto& menu = *static_cast<TPopupMenu*>(sender);
        const bool has = !SideBitmap(SideOf(menu.PopupComponent())).Empty();
        menu.Items[0].Enabled = menu.Items[1].Enabled = has;
        if (&menu == &ClipMenu) {
            menu.Items[2].Enabled = has && !ClipImage.Picture().Empty();
            menu.Items[3].Enabled = menu.Items[2].Enabled && !KeptBox(FClipKept).Empty();
        } else {
            menu.Items[2].Enabled = ClipboardHasPicture();
        }
    };
    const std::pair<TImage*, TPopupMenu*> previews[] = {
        {&ClipImage, &ClipMenu}, {&SrcImage, &SrcMenu}, {&DstImage, &DstMenu}};
    // Each preview gets its menu, the enable rule above, and a double click that opens the view on
    // its side.
    for (auto [image, menu] : previews) {
        image->PopupMenu = menu;
        menu->OnPopup = update;
        image->OnDblClick = [this](TComponent* s) { ShowView(SideOf(s)); };
    }
}

// Only the extraction is copied with a key, read from BGColor's text as it is now rather than
// FClipKey.
void TFQuirn::CopyToClipboard(TSide side) {
    const std::optional<TColor> key =
        side == TSide::Extraction ? std::optional<TColor>(StringToColor(BGColor.Text())) : std::nullopt;
    CopyPictureToClipboard(Handle(), SideBitmap(side), key);
}

// The clipboard is read under the busy cursor; when nothing usable is there, the side is left
// unchanged.
void TFQuirn::PasteFromClipboard(TSide side) {
    TBitmap picture;
    {
        TBusyCursor busy;
        if (!PastePictureFromClipboard(Handle(), picture)) return;
    }
    SetSidePicture(picture, ClipboardName, side);
}

// The saved place is used only when both saved sizes are positive. A place that is off every
// monitor keeps its size and moves to 0, 0.
void TFQuirn::LoadViewPlace() {
    if (!FView || AutoSave.IniPath().empty()) return;
    const TIniFile ini(AutoSave.IniPath());
    const std::string& section = AutoSave.Section;
    const int width = ini.ReadInteger(section, kViewWidth, 0), height = ini.ReadInteger(section, kViewHeight, 0);
    if (width <= 0 || height <= 0) return;
    FView->SetBounds(ini.ReadInteger(section, kViewLeft, 0), ini.ReadInteger(section, kViewTop, 0), width, height);
    if (!FView->OnAnyMonitor()) FView->SetBounds(0, 0, width, height);
}

// Called from FormCloseQuery. It writes nothing when the view was never opened.
void TFQuirn::SaveViewPlace() {
    if (!FView || AutoSave.IniPath().empty()) return;
    TIniFile ini(AutoSave.IniPath());
    const std::string& section = AutoSave.Section;
    ini.WriteInteger(section, kViewLeft, FView->Left());
    ini.WriteInteger(section, kViewTop, FView->Top());
    ini.WriteInteger(section, kViewWidth, FView->Width());
    ini.WriteInteger(section, kViewHeight, FView->Height());
}

}  // namespace quirn
