#include "components/EllipsEd.h"

#include <algorithm>
#include <initializer_list>

#include "platform/Handles_win.h"

namespace quirn {

namespace {

COLORREF Rgb(TColor color) { return static_cast<COLORREF>(ColorToRGB(color)); }

void Polyline(HDC dc, TColor color, std::initializer_list<POINT> points) {
    TGdiPen pen(::CreatePen(PS_SOLID, 1, Rgb(color)));
    TSelectObject select(dc, pen.get());
    auto p = points.begin();
    ::MoveToEx(dc, p->x, p->y, nullptr);
    for (++p; p != points.end(); ++p) ::LineTo(dc, p->x, p->y);
}

// Only the letters a to z change; any other character (digits, accented or
// full-width letters, the halves of a double-byte character) stays as it is.
wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

}  // namespace

// ---- TEllipsesButton --------------------------------------------------------

TEllipsesButton::TEllipsesButton(TComponent* owner) : TSpeedButton(owner) { SetCursor(TCursor::crArrow); }

void TEllipsesButton::Paint(HDC dc) {
    TSpeedButton::Paint(dc);
    const int w = ClientWidth(), h = ClientHeight();
    if (Pressed) {
        const RECT r{0, 0, w, h};
        TGdiBrush face(::CreateSolidBrush(Rgb(clBtnFace)));
        ::FillRect(dc, &r, face.get());
        TGdiPen shadow(::CreatePen(PS_SOLID, 1, Rgb(clBtnShadow)));
        TSelectObject pen(dc, shadow.get()), brush(dc, face.get());
        ::Rectangle(dc, 0, 0, w, h);
    } else {
        Polyline(dc, clBtnFace, {{0, h - 2}, {0, 0}, {w - 1, 0}});
        Polyline(dc, clWhite, {{1, h - 3}, {1, 1}, {w - 2, 1}});
    }
    const int q = w / 4;
    const int r = std::max(q / 4, 1);
    const int cy = std::max(h / 2, 1);
    TGdiPen black(::CreatePen(PS_SOLID, 1, Rgb(clBlack)));
    TGdiBrush fill(::CreateSolidBrush(Rgb(clBlack)));
    TSelectObject pen(dc, black.get()), brush(dc, fill.get());
    for (const int cx : {q + 1, 2 * q + 1, 3 * q + 1}) ::Ellipse(dc, cx - r, cy - r, cx + r, cy + r);
}

void TEllipsesButton::PaintNow() {
    TWinControl* parent = Parent();
    if (!parent || !parent->HandleAllocated()) return;
    TWindowDC dc(parent->Handle());
    PaintInParent(dc.get());
}

void TEllipsesButton::MouseDown(int x, int y) {
    TSpeedButton::MouseDown(x, y);
    Pressed = true;
    Repaint();
}

void TEllipsesButton::MouseUp(int x, int y) {
    TSpeedButton::MouseUp(x, y);
    Pressed = false;
    Repaint();
}

// ---- TEllipsesEdit ----------------------------------------------------------

TEllipsesEdit::TEllipsesEdit(TComponent* owner) : TCustomEdit(owner), FButton(Make<TEllipsesButton>()) {
    FButton.SetParent(this);
    FButton.OnClick = [this](TComponent* sender) { ButtonClick(sender); };
    SetColor(clWhite);
    DeactiveColor = Color();
    FActiveColor = Color();
}

void TEllipsesEdit::Loaded() {
    TCustomEdit::Loaded();
    // The designed colour is the one shown with the focus; the box does not
    // have the focus yet.
    FActiveColor = Color();
    SetColor(DeactiveColor);
}

void TEllipsesEdit::SetEditStyle(TEditStyle style) {
    if (style == FEditStyle) return;
    FEditStyle = style;
    RecreateWnd();
    UpdateButtonLayout();
}

void TEllipsesEdit::SetFirstCharUpper(bool value) {
    if (value == FFirstCharUpper) return;
    FFirstCharUpper = value;
    ApplyFirstCharUpper();
}

bool TEllipsesEdit::ButtonVisible() const {
    switch (FEditStyle) {
        case TEditStyle::esAlwaysEllipses: return true;
        case TEditStyle::esEllipses: return Focused();
        case TEditStyle::esNormal: break;
    }
    return false;
}

int TEllipsesEdit::PreferredHeight() const {
    TWindowDC screen(nullptr);
    TEXTMETRICW system{}, font{};
    ::GetTextMetricsW(screen.get(), &system);
    {
        TSelectObject select(screen.get(), Font());
        ::GetTextMetricsW(screen.get(), &font);
    }
    if (BorderStyle() != TBorderStyle::bsSingle) return font.tmHeight;
    const int sum = 4 * ::GetSystemMetrics(SM_CYBORDER) + std::min(system.tmHeight, font.tmHeight) / 4 + font.tmHeight;
    return Ctl3D() ? sum + 1 : sum - 1;
}

void TEllipsesEdit::UpdateButtonLayout() {
    const int w = Width(), h = Height();
    const bool visible = ButtonVisible();
    int bw = 0;
    if (visible) {
        FButton.SetWidth(::GetSystemMetrics(SM_CXHSCROLL));
        bw = FButton.Width();
        if (BorderStyle() == TBorderStyle::bsNone) FButton.SetBounds(w - bw, 0, bw, h);
        else if (Ctl3D()) FButton.SetBounds(w - bw - 5, 0, bw + 1, h - 4);
        else FButton.SetBounds(w - bw - 3, 1, bw + 3, h - 1);
    } else {
        FButton.SetWidth(0);
    }
    if (HandleAllocated()) {
        RECT text{0, 0, ClientWidth() - 2, ClientHeight() + 1};
        if (visible) text.right -= bw + 2;
        ::SendMessageW(Handle(), EM_SETRECT, 0, reinterpret_cast<LPARAM>(&text));
    }
    Repaint();
}

void TEllipsesEdit::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    // Multi-line so that EM_SETRECT can narrow the text area for the button.
    if (FEditStyle != TEditStyle::esNormal) params.Style |= ES_MULTILINE;
    if (PasswordChar() != 0) params.Style |= ES_PASSWORD;
}

void TEllipsesEdit::WindowCreated() {
    TCustomEdit::WindowCreated();
    // A new window gets no size change of its own; it starts at the height
    // and layout of any later one.
    KeepPreferredHeight();
}

void TEllipsesEdit::Resize() {
    TCustomEdit::Resize();
    KeepPreferredHeight();
}

void TEllipsesEdit::KeepPreferredHeight() {
    const int preferred = PreferredHeight();
    // A new height brings another size change, which lays out.
    if (preferred == Height()) UpdateButtonLayout();
    else SetHeight(preferred);
}

void TEllipsesEdit::WndProc(TMessage& message) {
    if (message.Msg == WM_PAINT && FPendingText) {
        // The multi-line window has taken the line break of Enter by now.
        SetText(*FPendingText);
        FPendingText.reset();
        SelectAll();
    }
    if (message.Msg == WM_PASTE && HandleAllocated()) {
        PasteFirstLine();
        return;
    }
    TCustomEdit::WndProc(message);
}

void TEllipsesEdit::DoEnter() {
    TWinControl::DoEnter();
    UpdateButtonLayout();
    if (AutoSelect()) SelectAll();
    SetColor(FActiveColor);
}

void TEllipsesEdit::DoExit() {
    TWinControl::DoExit();
    ApplyFirstCharUpper();
    UpdateButtonLayout();
    SetColor(DeactiveColor);
}

void TEllipsesEdit::KeyDown(WORD& key, TShiftState shift) {
    if (key != VK_RETURN) {
        TCustomEdit::KeyDown(key, shift);
        return;
    }
    key = 0;
    FPendingText = Text();
    if (ButtonVisible() && shift == ssCtrl) FButton.Click();
}

void TEllipsesEdit::KeyPress(wchar_t& key) {
    // Enter brings CR, Ctrl+Enter LF: a one-line box takes neither. The
    // text kept at Enter is then already as it should be; only its
    // selection is still due. Any other character means the user has moved
    // on, and the kept text must not come back over what is typed now.
    const bool lineBreak = key == L'\r' || key == L'\n';
    if (FPendingText) {
        FPendingText.reset();
        if (lineBreak) SelectAll();
    }
    if (lineBreak) {
        key = 0;
        return;
    }
    if (FFirstCharUpper && HandleAllocated()) {
        const int length = ::GetWindowTextLengthW(Handle());
        if (length == 0 || (SelStart() == 0 && SelLength() == length)) key = UpperAscii(key);
    }
    TCustomEdit::KeyPress(key);
}

// A single-line edit pastes the clipboard text up to its first line break;
// the multi-line window would take all of it.
void TEllipsesEdit::PasteFirstLine() {
    if (!::IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        if (OnPasteNoText) OnPasteNoText(this);
        return;
    }
    std::wstring text;
    {
        TClipboardScope clipboard(Handle());
        if (!clipboard) return;
        const TGlobalLock chars(::GetClipboardData(CF_UNICODETEXT));
        if (chars.get()) text = static_cast<const wchar_t*>(chars.get());
    }
    text = text.substr(0, text.find_first_of(L"\r\n"));
    ::SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TEllipsesEdit::ApplyFirstCharUpper() {
    if (!FFirstCharUpper) return;
    std::string text = Text();
    if (text.empty() || text[0] < 'a' || text[0] > 'z') return;
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    SetText(text);
}

void TEllipsesEdit::ButtonClick(TComponent*) {
    // Drawn released before the handler opens its dialog. Only the button is
    // drawn: a paint of the box now would put back the text kept at Ctrl+Enter
    // before the line break of that key has come, which would then replace
    // the selected text.
    FButton.Pressed = false;
    FButton.PaintNow();
    if (OnButtonClick) OnButtonClick(this);
}

}  // namespace quirn
