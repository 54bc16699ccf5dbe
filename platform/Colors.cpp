/*
 * Converts colours between TColor values, the names of a fixed table and hex text, and resolves
 * system colours to RGB through SystemColorRGB. Name lookups are linear scans of the table in both
 * directions.
 */
#include "platform/Colors.h"

#include <array>

#include "platform/SysUtils.h"

namespace quirn {

namespace {

struct ColorName {
    TColor value;
    const char* name;
};

// The 42 names, in the order the platform lists them.
constexpr std::array<ColorName, 42> kColorNames{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clNone, "clNone"},
}};

}  // namespace

TColor ColorToRGB(TColor color) {
    // A set top bit makes the value negative, so this catches system colours; the low byte is the
    // index, e.g. clBtnFace 0x8000000F asks for index 15. clNone and clDefault are positive and
    // come back unchanged.
    if (color < 0) return static_cast<TColor>(SystemColorRGB(color & 0xFF));
    return color;
}

bool IdentToColor(std::string_view ident, TColor& color) {
    // SameText ignores case, so "CLRED" finds clRed.
    for (const auto& entry : kColorNames) {
        if (SameText(ident, entry.name)) {
            color = entry.value;
            return true;
        }
    }
    return false;
}

bool ColorToIdent(TColor color, std::string& ident) {
    for (const auto& entry : kColorNames) {
        if (entry.value == color) {
            ident = entry.name;
            return true;
        }
    }
    return false;
}

TColor StringToColor(std::string_view text) {
    TColor color = 0;
    if (IdentToColor(text, color)) return color;
    // Text that names no colour is parsed as an integer; StrToInt raises for anything else.
    return StrToInt(text);
}

std::string ColorToString(TColor color) {
    std::string ident;
    if (ColorToIdent(color, ident)) return ident;
    // Values without a name print as eight hex digits of their unsigned bits, e.g. SystemColor(30)
    // gives "$8000001E".
    return "$" + IntToHex(static_cast<std::uint32_t>(color), 8);
}

}  // namespace quirn
