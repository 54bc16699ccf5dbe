// The main window: two pictures side by side, the comparison, the result
// view, and the commands that load, compare and save.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "components/DROPDST.h"
#include "components/EllipsEd.h"
#include "components/SHBFFEX.h"
#include "app/PictureView.h"
#include "extract/KeptSet.h"
#include "imaging/Bitmap.h"
#include "platform/StringList.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"
#include "settings/AutoIni.h"
#include "spi/SPILib.h"

namespace quirn {

// The three working bitmaps: picture 1, picture 2 and the extraction. They
// belong to this unit, not to any control; they exist from the end of the
// window's creation until the window is destroyed.
extern std::unique_ptr<TBitmap> SrcBitmap;
extern std::unique_ptr<TBitmap> DstBitmap;
extern std::unique_ptr<TBitmap> ClipBitmap;

// The logged-on Windows user's name, or empty when Windows cannot give it.
std::string GetWinUserName();

// The window's three pictures, numbered as the Tag values of their previews,
// buttons and drop targets: the extraction, picture 1 and picture 2.
enum class TSide : std::intptr_t { Extraction = 0, Picture1 = 1, Picture2 = 2 };

// The picture a control stands for, by its Tag.
inline TSide SideOf(const TComponent* control) { return static_cast<TSide>(control->Tag()); }

class TFQuirn : public TForm {
public:
    explicit TFQuirn(TComponent* owner);
    ~TFQuirn() override;

    // Fields in declaration order; controls are placed on the form in it.
    TEllipsesEdit& SrcPathName;
    TEllipsesEdit& DstPathName;
    TImage& SrcImage;
    TImage& DstImage;
    TImage& ClipImage;
    TOpenPictureDialog& OpenPicture;
    TAutoIni& AutoSave;
    TSavePictureDialog& SavePicture;
    TButton& CompButton;
    TButton& SaveButton;
    TSpiLib32& plugin;
    TLabel& Label2;
    TEllipsesEdit& PluginFolder;
    TSHBrowseForFolderEx& SelectFolder;
    TCheckBox& Reverse;
    TLabel& Label1;
    TLabel& Label3;
    TDropDst& DropSetSrc;
    TDropDst& DropSetDst;
    TButton& ExitButton;
    TColorDialog& ColorSelect;
    TEllipsesEdit& BGColor;
    TLabel& Label4;

    // Handlers.
    void PathNameButtonClick(TComponent* sender);
    void FormCreate(TComponent* sender);
    void FormCloseQuery(TComponent* sender, bool& canClose);
    void SaveButtonClick(TComponent* sender);
    void CompButtonClick(TComponent* sender);
    void PluginFolderButtonClick(TComponent* sender);
    void DropSetDstFileDrop(TComponent* sender, TStrings& files, int x, int y);
    void ExitButtonClick(TComponent* sender);
    void BGColorButtonClick(TComponent* sender);

    const char* ClassName() const override { return "TFQuirn"; }

    // The full-size view of a side, opened by a double click on its preview
    // or "拡大表示" in its context menu; null until first opened.
    void ShowView(TSide side);
    TPictureView* View() const { return FView.get(); }
    // "コピー": the side's picture to the clipboard (the extraction with its
    // background colour transparent); "貼り付け": the clipboard's picture as
    // the side's, as if loaded from a file, named ClipboardName.
    void CopyToClipboard(TSide side);
    void PasteFromClipboard(TSide side);
    // The extraction's lossless saves, from its context menu: "透過PNGで保存…"
    // writes an RGBA PNG in which exactly the painted pixels are transparent
    // (every kept pixel opaque, whatever its colour); "切り抜いて保存…" the
    // same cut to the kept pixels' box, the box's corner as its offset (oFFs).
    void SaveWithAlpha(bool cut);
    static constexpr char ClipboardName[] = "(クリップボード)";
    // The previews' context menus: the extraction's, and the two sides'.
    TPopupMenu& ClipMenu;
    TPopupMenu& SrcMenu;
    TPopupMenu& DstMenu;

private:
    // The side's working bitmap, and its name for the view's title.
    TBitmap& SideBitmap(TSide side) const;
    std::string SideName(TSide side) const;
    // Gives the view the side's picture when it shows that side.
    void UpdateView(TSide side);
    void ViewSaveAs();
    void DescribePreviewMenus();
    void LoadViewPlace();
    void SaveViewPlace();
    std::unique_ptr<TPictureView> FView;
    TSide FViewSide = TSide::Extraction;
    // The background colour painted by the last comparison, and which
    // pixels it kept.
    TColor FClipKey = clWhite;
    TKeptSet FClipKept;
    void LoadPicture(const std::string& fileName, TSide side);
    // Step 5 of a load: shows picture (taken) as the side's, named name.
    void SetSidePicture(TBitmap& picture, const std::string& name, TSide side);
    // The open dialog's preview: the picture registry's formats (PNG
    // through the codec, bitmaps), anything else through the plug-ins.
    std::unique_ptr<TGraphic> ReadPreview(const std::string& fileName);
    void LoadPlugInsRecorded();
    void ReportPlugInFaults();
    void Describe();
};

}  // namespace quirn
