#include "app/ClipMain.h"

#include <windows.h>

#include "io/PictureIO.h"
#include "extract/Extract.h"
#include "extract/Visual.h"
#include "platform/files/IniFile.h"
#include "platform/SysUtils.h"
#include "spi/StartupRecord.h"
#include "platform/Text.h"
#include "ui/BusyCursor.h"

namespace quirn {

std::unique_ptr<TBitmap> SrcBitmap;
std::unique_ptr<TBitmap> DstBitmap;
std::unique_ptr<TBitmap> ClipBitmap;

std::string GetWinUserName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!::GetUserNameW(name, &size)) return {};
    name[255] = L'\0';
    return WideToUtf8(name);
}

TFQuirn::TFQuirn(TComponent* owner)
    : TForm(owner),
      SrcPathName(Make<TEllipsesEdit>()),
      DstPathName(Make<TEllipsesEdit>()),
      SrcImage(Make<TImage>()),
      DstImage(Make<TImage>()),
      ClipImage(Make<TImage>()),
      OpenPicture(Make<TOpenPictureDialog>()),
      AutoSave(Make<TAutoIni>()),
      SavePicture(Make<TSavePictureDialog>()),
      CompButton(Make<TButton>()),
      SaveButton(Make<TButton>()),
      plugin(Make<TSpiLib32>()),
      Label2(Make<TLabel>()),
      PluginFolder(Make<TEllipsesEdit>()),
      SelectFolder(Make<TSHBrowseForFolderEx>()),
      Reverse(Make<TCheckBox>()),
      Label1(Make<TLabel>()),
      Label3(Make<TLabel>()),
      DropSetSrc(Make<TDropDst>()),
      DropSetDst(Make<TDropDst>()),
      ExitButton(Make<TButton>()),
      ColorSelect(Make<TColorDialog>()),
      BGColor(Make<TEllipsesEdit>()),
      Label4(Make<TLabel>()),
      ClipMenu(Make<TPopupMenu>()),
      SrcMenu(Make<TPopupMenu>()),
      DstMenu(Make<TPopupMenu>()) {
    Describe();
    try {
        DoCreate();
    } catch (...) {
        Application().HandleException(std::current_exception());
    }
}

TFQuirn::~TFQuirn() {
    FView.reset();
    Destroying();
    DestroyHandle();
    SrcBitmap.reset();
    DstBitmap.reset();
    ClipBitmap.reset();
}

void TFQuirn::FormCreate(TComponent*) {
    SetTop(0);
    SetLeft(0);
    AutoSave.Section = GetWinUserName();
    try {
        AutoSave.LoadSettings();
        // A saved place off every screen (a minimised window's -32000, a
        // monitor since removed, a hand edit) would leave the window where
        // no one can reach it: it opens as at a first start instead.
        if (!OnAnyMonitor()) {
            SetTop(0);
            SetLeft(0);
        }
        LoadPlugInsRecorded();
        ReportPlugInFaults();
    } catch (...) {
        // The commands rely on the bitmaps even when the settings could not be read.
        SrcBitmap = std::make_unique<TBitmap>();
        DstBitmap = std::make_unique<TBitmap>();
        ClipBitmap = std::make_unique<TBitmap>();
        throw;
    }
    SrcBitmap = std::make_unique<TBitmap>();
    DstBitmap = std::make_unique<TBitmap>();
    ClipBitmap = std::make_unique<TBitmap>();
}

// The plug-ins of the saved folder, with the start-up record beside the
// settings file: a plug-in that the previous start never got past (it hung
// or ended the program while loading) is left out this time, and the user
// is told once. IsolatePlugins=1 in the settings runs them all in a plug-in
// host process.
void TFQuirn::LoadPlugInsRecorded() {
    TStartupRecord record(ChangeFileExt(AutoSave.IniPath(), ".startup"));
    const std::string unfinished = record.Unfinished();
    TPlugInHosting hosting;
    hosting.Isolate = TIniFile(AutoSave.IniPath()).ReadBool(AutoSave.Section, "IsolatePlugins", false);
    plugin.SetHosting(hosting);
    if (!unfinished.empty()) plugin.LeftOut.push_back(unfinished);
    plugin.OnLoading = [&record](const std::string& path) { record.Loading(path); };
    const std::string folder = PluginFolder.Text();
    if (!folder.empty() && DirectoryExists(folder)) plugin.LoadPlugIns(IncludeTrailingPathDelimiter(folder));
    plugin.OnLoading = nullptr;
    record.Finished();
    if (!unfinished.empty())
        MessageDlg(
            "前回の起動でプラグイン " + unfinished +
                " の読み込み中に Quirn が応答しなくなったか、終了しました。今回はこのプラグインを読み込みません。",
            TMsgDlgType::mtWarning);
}

// Plug-ins that faulted while registering are left out; the user learns
// which, in one message, and the window opens all the same.
void TFQuirn::ReportPlugInFaults() {
    std::string text;
    for (const std::string& fault : plugin.Faults()) text += (text.empty() ? "" : "\n") + fault;
    if (!text.empty()) MessageDlg(text, TMsgDlgType::mtError);
}

void TFQuirn::FormCloseQuery(TComponent*, bool& canClose) {
    if (!canClose) return;
    // A folder that cannot be written must not keep the window open: the
    // store has reported the failure, the error box follows, and the close
    // goes ahead.
    try {
        AutoSave.SaveSettings();
        SaveViewPlace();
    } catch (...) {
        Application().HandleException(std::current_exception());
    }
}

void TFQuirn::ExitButtonClick(TComponent*) { Close(); }

void TFQuirn::CompButtonClick(TComponent*) {
    TCompareResult result;
    {
        TBusyCursor busy;
        result = CompareImages(*SrcBitmap, *DstBitmap, BGColor.Text(), Reverse.Checked(), *ClipBitmap);
    }
    if (result != TCompareResult::crDone) {
        MessageDlg(CompareMessage(result), TMsgDlgType::mtError);
        return;
    }
    FClipKey = StringToColor(BGColor.Text());
    {
        // The kept pixels, for the saves with alpha: the same exact rule.
        TBusyCursor busy;
        TPixelCounts counts;
        FClipKept = KeptByClass(ClassifyPixels(*SrcBitmap, *DstBitmap, TVisualRules{}, counts), Reverse.Checked());
    }
    ClipImage.SetPicture(ClipBitmap.get());
    ClipImage.Show();
    UpdateView(TSide::Extraction);
}

void TFQuirn::LoadPicture(const std::string& fileName, TSide side) {
    TBitmap picture;
    {
        TBusyCursor busy;
        if (!LoadPictureFile(fileName, plugin, picture)) return;
    }
    SetSidePicture(picture, fileName, side);
}

void TFQuirn::SetSidePicture(TBitmap& picture, const std::string& name, TSide side) {
    if (side == TSide::Picture1) {
        SrcImage.SetPicture(&picture);
        SrcBitmap->Swap(picture);
        SrcPathName.SetText(name);
    } else if (side == TSide::Picture2) {
        DstImage.SetPicture(&picture);
        DstBitmap->Swap(picture);
        DstPathName.SetText(name);
    }
    UpdateView(side);
}

std::unique_ptr<TGraphic> TFQuirn::ReadPreview(const std::string& fileName) {
    const std::string ext = LowerCase(ExtractFileExt(fileName));
    for (const auto& format : TPicture::FileFormats()) {
        if ("." + LowerCase(format.extension) != ext) continue;
        auto graphic = format.factory();
        graphic->LoadFromFile(fileName);
        return graphic;
    }
    auto picture = std::make_unique<TBitmap>();
    LoadPictureFile(fileName, plugin, *picture);
    return picture;
}

void TFQuirn::PathNameButtonClick(TComponent* sender) {
    if (!OpenPicture.Execute()) return;
    LoadPicture(OpenPicture.FileName, SideOf(sender));
    ClipImage.Hide();
}

void TFQuirn::DropSetDstFileDrop(TComponent* sender, TStrings& files, int, int) {
    if (files.Count() == 0) return;
    LoadPicture(files[0], SideOf(sender));
}

void TFQuirn::SaveButtonClick(TComponent*) {
    if (ClipImage.Picture().Empty()) {
        MessageDlg("保存できる画像がありません。", TMsgDlgType::mtError);
        return;
    }
    if (!SavePicture.Execute()) return;
    TBusyCursor busy;
    SaveExtraction(*ClipBitmap, BGColor.Text(), SavePicture.FileName);
}

void TFQuirn::BGColorButtonClick(TComponent*) {
    ColorSelect.Color = StringToColor(BGColor.Text());
    if (!ColorSelect.Execute()) return;
    BGColor.SetText(ColorToString(ColorSelect.Color));
}

void TFQuirn::PluginFolderButtonClick(TComponent*) {
    if (!SelectFolder.Execute()) return;
    PluginFolder.SetText(SelectFolder.FolderPath());
    MessageDlg("再起動後に有効となります。", TMsgDlgType::mtWarning);
}

}  // namespace quirn
