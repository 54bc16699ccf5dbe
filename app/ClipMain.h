// The main window: two pictures side by side, the comparison, the result
// view, and the commands that load, compare and save.
#pragma once

#include <memory>
#include <string>

#include "components/DROPDST.h"
#include "components/EllipsEd.h"
#include "components/SHBFFEX.h"
#include "platform/Bitmap.h"
#include "platform/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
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

private:
    void LoadPicture(const std::string& fileName, std::intptr_t side);
    // The open dialog's preview: the picture registry's formats (PNG
    // through the codec, bitmaps), anything else through the plug-ins.
    std::unique_ptr<TGraphic> ReadPreview(const std::string& fileName);
    void LoadPlugInsRecorded();
    void ReportPlugInFaults();
    void Describe();
};

}  // namespace quirn
