/*
 * Tests StringToColor and ColorToString in both directions. Colour names are matched in any letter
 * case, and numbers are accepted as decimal, $ hex, 0x hex or x hex. Text that is no colour raises
 * EConvertError with a message quoting the input, and ColorToRGB resolves system colours while
 * other values pass through unchanged.
 */
#include <gtest/gtest.h>

#include "platform/Colors.h"
#include "platform/SysUtils.h"

using namespace quirn;

TEST(Colors, TextsToColours) {
    struct Case {
        const char* text;
        TColor color;
    };
    const Case cases[] = {
        {"clWhite", 0xFFFFFF},
        {"CLWHITE", 0xFFFFFF},
        {"clred", 0x0000FF},
        {"CLRED", 0x0000FF},
        {"$000000FF", 0xFF},
        {"255", 0xFF},
        {"0xFF", 0xFF},
        {"x0000FF", 0xFF},
        {" -1", -1},
        {"clBtnFace", clBtnFace},
        {"clNone", 0x1FFFFFFF},
        {"clInfoBk", SystemColor(24)},
        {"$02FF0000", 0x02FF0000},
    };
    for (const auto& c : cases) EXPECT_EQ(StringToColor(c.text), c.color) << c.text;
}

TEST(Colors, InvalidTextRaisesTheConversionError) {
    for (const char* text : {"white", "clWhite ", "", "#FFFFFF"}) {
        try {
            StringToColor(text);
            FAIL() << text;
        } catch (const EConvertError& e) {
            // The message quotes the rejected text between single quotes, followed by a fixed
            // Japanese phrase.
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' は整数ではありません");
        }
    }
}

TEST(Colors, ColoursBackToText) {
    EXPECT_EQ(ColorToString(0x0000FF), "clRed");
    // A value with no name comes back as $ followed by eight hex digits.
    EXPECT_EQ(ColorToString(0x0080FF00), "$0080FF00");
    EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
    EXPECT_EQ(ColorToString(0x00000001), "$00000001");
}

TEST(Colors, SystemColoursResolve) {
    EXPECT_EQ(ColorToRGB(clBtnFace), static_cast<TColor>(SystemColorRGB(15)));
    EXPECT_GE(ColorToRGB(clBtnFace), 0);
    // The top byte 0x02 does not mark a system colour, so the value passes through unchanged.
    EXPECT_EQ(ColorToRGB(0x02FF0000), 0x02FF0000);  // not a system colour: unchanged
}
