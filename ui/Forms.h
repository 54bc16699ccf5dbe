// Forms and the application object: the top-level windows, their keyboard
// navigation (Tab, Alt+mnemonic), the message loop and the default error box.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "ui/Controls.h"

namespace quirn {

struct TFontSpec {
    std::string Name = "ＭＳ Ｐゴシック";
    int Height = -12;  // pixels; negative: character height without internal leading
    BYTE CharSet = SHIFTJIS_CHARSET;
};

enum class TFormBorderStyle { bsDialog, bsSizeable };
using TCloseQueryEvent = std::function<void(TComponent* sender, bool& canClose)>;

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    void SetClientSize(int width, int height);

    // The DPI the form is laid out for: 96 as described, until ScaleForDpi.
    int PixelsPerInch() const { return FPixelsPerInch; }
    // Lays the form out for dpi: its client size, the places and sizes of
    // all its controls and its font, each multiplied by dpi / the current
    // DPI. Nothing changes at the current DPI.
    void ScaleForDpi(int dpi);
    // The screen's DPI (the system setting).
    static int ScreenDpi();
    void SetBorderStyle(TFormBorderStyle style) { FBorderStyle = style; }
    void SetFontSpec(const TFontSpec& font);
    HFONT FontHandle() const { return FFont.get(); }

    // Whether the form's rectangle meets the work area of any monitor, so
    // that the user can reach it.
    bool OnAnyMonitor() const;

    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* control);
    // Moves the focus to the next (or previous) control in tab order.
    void SelectNext(bool forward);
    // Handles Tab and Alt+letter for this form; true when the key was used.
    bool HandleNavigationKey(const MSG& msg);

    // Asks OnCloseQuery; when allowed, hides the form and, for the main form,
    // ends the application.
    void Close();
    virtual bool CloseQuery();
    bool Closed() const { return FClosed; }

    TNotifyEvent OnCreate;
    TCloseQueryEvent OnCloseQuery;
    const char* ClassName() const override { return "TCustomForm"; }

protected:
    void CreateParams(TCreateParams& params) override;
    void WindowCreated() override;
    void WndProc(TMessage& message) override;
    // Ends the loading of the form's components (Loaded), then runs
    // OnCreate; a form calls it once its controls are built.
    void DoCreate();

private:
    void ApplyFont();
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsDialog;
    TFontSpec FFontSpec;
    TGdiFont FFont;
    int FPixelsPerInch = 96;
    int FClientWidth = 0;
    int FClientHeight = 0;
    TWinControl* FActiveControl = nullptr;
    bool FClosed = false;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
    const char* ClassName() const override { return "TForm"; }
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& title);
    // The application window: it owns the forms and is the program's one
    // button on the task bar (and entry in Alt+Tab), labelled with the
    // title. It has no size; activating it activates the main form, and
    // minimising or restoring it hides or shows the main form.
    HWND Handle() const { return FHandle.get(); }
    // The program's icon, resource MAINICON, at the system's large and small
    // icon sizes; null when the program has none. Forms show it.
    HICON Icon() const { return FIcon; }
    HICON SmallIcon() const { return FSmallIcon; }

    TCustomForm* MainForm() const { return FMainForm; }
    void SetMainForm(TCustomForm* form) { FMainForm = form; }
    // Shows the main form and runs the message loop until it closes.
    void Run();
    // Handles the messages waiting now, then returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return FTerminated; }

    // The default error box: the message, with "." appended when it does not
    // end in one, titled with the application title, with the error icon.
    // The silent abort shows nothing.
    void HandleException(std::exception_ptr error);
    void ShowException(const std::exception& error);

private:
    friend LRESULT CALLBACK AppWindowProc(HWND, UINT, WPARAM, LPARAM);
    bool ProcessMessage(MSG& msg);
    bool AppWindowMessage(UINT msg, WPARAM wParam, LRESULT& result);
    void ActivateMainForm();
    std::string FTitle;
    TWindowHandle FHandle;
    HICON FIcon = nullptr;  // shared icons: the system frees them with the module
    HICON FSmallIcon = nullptr;
    TCustomForm* FMainForm = nullptr;
    bool FTerminated = false;
};

// The one application object.
TApplication& Application();

}  // namespace quirn
