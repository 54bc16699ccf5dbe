// Colours as the program stores them: TColor is $00BBGGRR for an RGB value;
// with the top bit set it names a Windows system colour by its index in the
// low byte. Colour texts are a name from the table below (case ignored) or an
// integer in the platform's syntax.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quirn {

using TColor = std::int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
                 clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
                 clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                 clWhite = 0xFFFFFF;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index)); }

constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1), clActiveCaption = SystemColor(2),
                 clInactiveCaption = SystemColor(3), clMenu = SystemColor(4), clWindow = SystemColor(5),
                 clWindowFrame = SystemColor(6), clMenuText = SystemColor(7), clWindowText = SystemColor(8),
                 clCaptionText = SystemColor(9), clActiveBorder = SystemColor(10), clInactiveBorder = SystemColor(11),
                 clAppWorkSpace = SystemColor(12), clHighlight = SystemColor(13), clHighlightText = SystemColor(14),
                 clBtnFace = SystemColor(15), clBtnShadow = SystemColor(16), clGrayText = SystemColor(17),
                 clBtnText = SystemColor(18), clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20),
                 cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22), clInfoText = SystemColor(23),
                 clInfoBk = SystemColor(24);

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The current RGB value ($00BBGGRR) of a system colour; other values unchanged.
TColor ColorToRGB(TColor color);

// The current value of Windows system colour `index` (GetSysColor); the
// portable build answers with Windows' default scheme.
std::uint32_t SystemColorRGB(int index);

// Name to colour, case ignored; false when the text is no name of the table.
bool IdentToColor(std::string_view ident, TColor& color);
// Colour to its name; false when no name has exactly that value.
bool ColorToIdent(TColor color, std::string& ident);

// A name of the table or an integer; raises EConvertError
// "'%s' は整数ではありません" for any other text.
TColor StringToColor(std::string_view text);
// The name when the table has one, else "$" and 8 upper-case hex digits.
std::string ColorToString(TColor color);

constexpr std::uint8_t RValue(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb); }
constexpr std::uint8_t GValue(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 8); }
constexpr std::uint8_t BValue(std::uint32_t rgb) { return static_cast<std::uint8_t>(rgb >> 16); }
constexpr TColor RGBColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

}  // namespace quirn
