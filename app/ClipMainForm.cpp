// The form description of the main window: every control's place, size,
// texts, Tag, tab order and events.
#include "app/ClipMain.h"

namespace quirn {

namespace {

// Names, tags, sizes and parents one control. The tag is what SideOf reads back, so 0, 1 and 2
// must stay in step with TSide: the extraction, picture 1 and picture 2.
void Place(TControl& c, TWinControl& parent, const char* name, int tag, int left, int top, int width, int height) {
    c.SetName(name);
    c.SetTag(tag);
    c.SetBounds(left, top, width, height);
    c.SetParent(&parent);
}

// Without SetShowHint(true) the hint text would be stored but never shown as a tooltip.
void Hinted(TControl& c, const char* hint) {
    c.SetHint(hint);
    c.SetShowHint(true);
}

// Shared setup for all four button fields: the ellipsis button always shows, and the background
// stays white whether the field is active or not (DeactiveColor).
void PathField(TEllipsesEdit& e) {
    e.SetEditStyle(TEditStyle::esAlwaysEllipses);
    e.SetColor(clWhite);
    e.DeactiveColor = clWhite;
}

}  // namespace

// Called first in the constructor, before DoCreate, so every control, dialog and handler exists
// before FormCreate loads the settings and the plug-ins.
void TFQuirn::Describe() {
    SetName("FQuirn");
    SetCaption("Quirn");
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetColor(clBtnFace);
    SetClientSize(432, 368);

    // Tags 1 and 2 on the path fields and previews, and 0 on the extraction preview, let one
    // handler serve both sides through SideOf. PluginFolder, Reverse and BGColor carry 5, the
    // value given to AutoSave.EnableTag below.
    Place(SrcPathName, *this, "SrcPathName", 1, 8, 24, 201, 20);
    Place(DstPathName, *this, "DstPathName", 2, 224, 24, 201, 20);
    Place(SrcImage, *this, "SrcImage", 1, 8, 48, 200, 150);
    Place(DstImage, *this, "DstImage", 2, 224, 48, 200, 150);
    Place(ClipImage, *this, "ClipImage", 0, 8, 208, 200, 150);
    Place(CompButton, *this, "CompButton", 0, 256, 296, 72, 20);
    Place(SaveButton, *this, "SaveButton", 0, 344, 296, 72, 20);
    Place(Label2, *this, "Label2", 0, 224, 208, 114, 12);
    Place(PluginFolder, *this, "PluginFolder", 5, 223, 224, 202, 20);
    Place(Reverse, *this, "Reverse", 5, 224, 276, 201, 17);
    Place(Label1, *this, "Label1", 0, 8, 8, 81, 12);
    Place(Label3, *this, "Label3", 0, 224, 8, 82, 12);
    Place(ExitButton, *this, "ExitButton", 0, 344, 336, 72, 20);
    Place(BGColor, *this, "BGColor", 5, 312, 248, 112, 20);
    Place(Label4, *this, "Label4", 0, 224, 252, 76, 12);

    for (TEllipsesEdit* e : {&SrcPathName, &DstPathName, &PluginFolder, &BGColor}) PathField(*e);
    SrcImage.Stretch = DstImage.Stretch = ClipImage.Stretch = true;
    // The extraction preview stays hidden until CompButtonClick shows it after a successful
    // comparison. PathNameButtonClick hides it again whenever a new picture is chosen.
    ClipImage.Hide();
    // The background colour's text, parsed by StringToColor when comparing, copying, saving and
    // opening the colour dialog.
    BGColor.SetText("clWhite");
    CompButton.SetCaption("画像比較");
    SaveButton.SetCaption("保存");
    ExitButton.SetCaption("終了");
    Reverse.SetCaption("画像比較条件の反転");
    // The & in each caption marks the access key, and SetFocusControl sends that key on to the
    // field beside the label.
    Label1.SetCaption("比較用画像1(&S)");
    Label1.SetFocusControl(&SrcPathName);
    Label3.SetCaption("比較用画像2(&D)");
    Label3.SetFocusControl(&DstPathName);
    Label2.SetCaption("Susie Plugin Folder(&P)");
    Label2.SetFocusControl(&PluginFolder);
    Label4.SetCaption("背景色指定(&B)");
    Label4.SetFocusControl(&BGColor);

    SrcPathName.SetTabOrder(0);
    DstPathName.SetTabOrder(1);
    CompButton.SetTabOrder(2);
    SaveButton.SetTabOrder(3);
    PluginFolder.SetTabOrder(4);
    Reverse.SetTabOrder(5);
    ExitButton.SetTabOrder(6);
    BGColor.SetTabOrder(7);

    Hinted(SrcPathName,
           "比較用画像のファイルを指定します。条件の反転にチェックを付ける場合はこちらの画像が参照されます。");
    Hinted(DstPathName,
           "比較用画像のファイルを指定します。条件の反転にチェックを付ける場合はこちらの画像は残りません。");
    Hinted(CompButton, "画像の比較を行ないデータを抽出します。");
    Hinted(SaveButton, "抽出した画像を保存します。");
    Hinted(PluginFolder, "Susie Pluginを利用する場合はPluginを入れてあるフォルダを指定してください。");
    Hinted(Reverse,
           "通常は両画像で一致する部分を抽出しますが、チェックを付けると不一致の部分を左側画像から抜き出します。");
    Hinted(BGColor, "背景色として使用する色を指定することができます。");

    OpenPicture.SetName("OpenPicture");
    OpenPicture.Filter =
        "Portable Network Graphics (*.png)|*.png|Device Independent Bitmap (*.dib)|*.dib|"
        "JPEG イメージファイル (*.jpg)|*.jpg|JPEG イメージファイル (*.jpeg)|*.jpeg|ビットマップ (*.bmp)|*.bmp|"
        "アイコン (*.ico)|*.ico|すべてのファイル (*.*)|*.*";
    // FilterIndex counts from 1, so PNG is the first choice.
    OpenPicture.FilterIndex = 1;
    // The open dialog's preview goes through ReadPreview, so a file that only a plug-in can read
    // still gets a preview.
    OpenPicture.PictureReader = [this](const std::string& fileName) { return ReadPreview(fileName); };
    SavePicture.SetName("SavePicture");
    SavePicture.DefaultExt = "png";
    SavePicture.Filter = "Portable Network Graphics (*.png)|*.png";
    ColorSelect.SetName("ColorSelect");
    ColorSelect.Options = cdFullOpen | cdPreventFullOpen | cdShowHelp | cdAnyColor;

    AutoSave.SetName("AutoSave");
    AutoSave.CheckWinState = true;
    AutoSave.CheckWinSize = false;
    // CheckTag with EnableTag 5 pairs with the Tag 5 set on PluginFolder, Reverse and BGColor
    // above.
    AutoSave.CheckTag = true;
    AutoSave.EnableTag = 5;
    AutoSave.MakeIniWinDir = false;
    plugin.SetName("plugin");
    SelectFolder.SetName("SelectFolder");
    DropSetSrc.SetName("DropSetSrc");
    // Each drop target carries the same tag as the field it hooks, so DropSetDstFileDrop finds the
    // side of the field a file was dropped on through SideOf.
    DropSetSrc.SetTag(1);
    DropSetSrc.SetControl(&SrcPathName);
    DropSetSrc.SetTarget(THookTarget::htControl);
    DropSetDst.SetName("DropSetDst");
    DropSetDst.SetTag(2);
    DropSetDst.SetControl(&DstPathName);
    DropSetDst.SetTarget(THookTarget::htControl);

    SrcPathName.OnButtonClick = [this](TComponent* s) { PathNameButtonClick(s); };
    DstPathName.OnButtonClick = [this](TComponent* s) { PathNameButtonClick(s); };
    PluginFolder.OnButtonClick = [this](TComponent* s) { PluginFolderButtonClick(s); };
    BGColor.OnButtonClick = [this](TComponent* s) { BGColorButtonClick(s); };
    CompButton.OnClick = [this](TComponent* s) { CompButtonClick(s); };
    SaveButton.OnClick = [this](TComponent* s) { SaveButtonClick(s); };
    ExitButton.OnClick = [this](TComponent* s) { ExitButtonClick(s); };
    // One handler serves both drop targets; only the sender's Tag tells the sides apart.
    for (TDropDst* d : {&DropSetSrc, &DropSetDst})
        d->OnFileDrop = [this](TComponent* s, TStrings& f, int x, int y) { DropSetDstFileDrop(s, f, x, y); };
    // Wires the previews' menus, their double clicks and the path fields' picture paste.
    DescribePreviewMenus();
    // FormCreate loads the settings and plug-ins. FormCloseQuery saves the settings and the view's
    // place.
    OnCreate = [this](TComponent* s) { FormCreate(s); };
    OnCloseQuery = [this](TComponent* s, bool& canClose) { FormCloseQuery(s, canClose); };
}

}  // namespace quirn
