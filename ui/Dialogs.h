// Message boxes and the common dialogs. Every one of them goes through
// ShowMessageBox or a dialog's Execute, which a test can script with a
// TDialogScript: it then answers in place of the real Windows dialog and
// sees what would have been shown.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Classes.h"
#include "platform/Colors.h"

namespace quirn {

class TCommonDialog;
class TPopupMenu;

class TDialogScript {
public:
    virtual ~TDialogScript() = default;
    // The button that was "pressed" (IDOK, ...); nothing to show the real box.
    virtual std::optional<int> MessageBox(const std::string& text, const std::string& caption, UINT flags) = 0;
    // True/false as the user's choice; nothing to show the real dialog.
    virtual std::optional<bool> Execute(TCommonDialog& dialog) = 0;
    // The index of the chosen item of a context menu, -1 for none. A
    // script never lets the real menu show.
    virtual int Popup(const TPopupMenu&) { return -1; }
};

// Installs a script (null: real dialogs again).
void SetDialogScript(TDialogScript* script);
TDialogScript* DialogScript();

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// The platform's message dialog with one "OK" button, titled by its kind
// ("警告", "エラー", "情報", "確認").
int MessageDlg(const std::string& text, TMsgDlgType type);
// A plain message box: no icon, only OK, titled with the application title.
void ShowMessage(const std::string& text);

class TCommonDialog : public TComponent {
public:
    using TComponent::TComponent;
    // Shows the dialog modally; true when the user confirmed.
    bool Execute();
    const char* ClassName() const override { return "TCommonDialog"; }

protected:
    virtual bool ExecuteDialog(HWND owner) = 0;
};

// The open and save file dialogs. Filter: description|pattern pairs
// separated by "|"; FilterIndex counts from 1.
class TOpenDialog : public TCommonDialog {
public:
    using TCommonDialog::TCommonDialog;
    std::string Filter;
    int FilterIndex = 1;
    std::string FileName;
    std::string DefaultExt;  // without the dot
    std::string InitialDir;  // empty: the system's choice
    bool FileMustExist = false;
    const char* ClassName() const override { return "TOpenDialog"; }

protected:
    bool ExecuteDialog(HWND owner) override;
    // Lets a derived dialog add its template and hook before it is shown.
    virtual void Customize(OPENFILENAMEW&) {}
    bool FSave = false;
};

class TSaveDialog : public TOpenDialog {
public:
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) { FSave = true; }
    const char* ClassName() const override { return "TSaveDialog"; }
};

class TGraphic;
struct TPreviewPane;

// The open dialog with a preview pane beside its file list: the selected
// file's picture scaled to fit with its proportions kept, its size in pixels
// above it, nothing for a file that cannot be read.
class TOpenPictureDialog : public TOpenDialog {
public:
    using TPictureReader = std::function<std::unique_ptr<TGraphic>(const std::string& fileName)>;
    explicit TOpenPictureDialog(TComponent* owner);
    ~TOpenPictureDialog() override;
    // Reads a file for the pane. The default reads the formats of the
    // picture registry (TPicture). Whatever it raises leaves the pane empty.
    TPictureReader PictureReader;
    const char* ClassName() const override { return "TOpenPictureDialog"; }

    // The pane's controls, by their identifiers in the dialog.
    static constexpr int PreviewSizeId = 0x5101;
    static constexpr int PreviewImageId = 0x5102;

protected:
    void Customize(OPENFILENAMEW& ofn) override;

private:
    std::unique_ptr<TPreviewPane> FPane;
};

class TSavePictureDialog : public TSaveDialog {
public:
    using TSaveDialog::TSaveDialog;
    const char* ClassName() const override { return "TSavePictureDialog"; }
};

enum TColorDialogOption : unsigned { cdFullOpen = 1, cdPreventFullOpen = 2, cdShowHelp = 4, cdAnyColor = 8 };

class TColorDialog : public TCommonDialog {
public:
    using TCommonDialog::TCommonDialog;
    TColor Color = clBlack;  // starting colour in, chosen colour out
    unsigned Options = 0;
    const char* ClassName() const override { return "TColorDialog"; }

protected:
    bool ExecuteDialog(HWND owner) override;
};

}  // namespace quirn
