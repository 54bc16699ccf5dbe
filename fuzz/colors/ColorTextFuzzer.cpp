// Fuzz target for colour texts, the parser behind the background colour
// field, the settings file's BGColor and quirn-extract's --background. The
// input is the text. It is a colour (name or integer) or it raises the
// conversion error naming it; the background pixel of the comparison takes
// exactly the same texts; a colour written back as text reads as itself.
// The first four bytes also make a colour value that must survive each way
// of writing it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "extract/Extract.h"
#include "platform/Colors.h"
#include "platform/SysUtils.h"

using namespace quirn;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool ReadColor(const std::string& text, TColor& color) {
    try {
        color = StringToColor(text);
        return true;
    } catch (const EConvertError& e) {
        Check(e.Message() == "'" + text + "' は整数ではありません");
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TColor color = 0;
    const bool isColor = ReadColor(text, color);
    try {
        const TBgrPixel pixel = BackgroundPixel(text);
        Check(isColor);
        const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
        Check(pixel.Red == RValue(rgb) && pixel.Green == GValue(rgb) && pixel.Blue == BValue(rgb));
    } catch (const EConvertError&) {
        Check(!isColor);
    }
    TColor again = 0;
    if (isColor) Check(ReadColor(ColorToString(color), again) && again == color);

    if (size >= 4) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, data, 4);
        const auto value = static_cast<TColor>(bits);
        for (const std::string& form : {ColorToString(value), " " + IntToStr(value), "$" + IntToHex(bits, 8),
                                        "0x" + IntToHex(bits, 1), "-$" + IntToHex(0u - bits, 1)})
            Check(ReadColor(form, again) && again == value);
        if (value <= 0) Check(ReadColor("-" + IntToStr(-std::int64_t{value}), again) && again == value);
    }
    return 0;
}
