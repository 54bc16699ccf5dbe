/*
 * Tests integer parsing against the syntax it accepts and the text it refuses, the file-name
 * helpers with both kinds of separator, case folding, and UTF-8 to UTF-16 round trips.
 */
#include <gtest/gtest.h>

#include "platform/SysUtils.h"
#include "platform/Text.h"

using namespace quirn;

TEST(StrToInt, AcceptsThePlatformSyntax) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Hex may be written with $, 0x or a lone x, in either case. Hex values fill all 32 bits, so
    // $FFFFFFFF reads as -1 and $80000000 as INT32_MIN, while decimal must lie within the signed
    // range.
    const Case cases[] = {
        {"0", 0},
        {"255", 255},
        {"  42", 42},
        {"-7", -7},
        {"+7", 7},
        {"$FF", 255},
        {"$ff", 255},
        {"0x1F", 31},
        {"0X1f", 31},
        {"x10", 16},
        {"X10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
    };
    for (const auto& c : cases) {
        // The value starts at 12345, so a success that left it untouched would show.
        std::int32_t value = 12345;
        EXPECT_TRUE(TryStrToInt(c.text, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(StrToInt, RefusesEverythingElse) {
    // Trailing spaces, values beyond 32 bits in either notation, names and fractions are all
    // refused.
    const char* bad[] = {"",    " ",   "-",          "$",          "0x",      "12a", "1 2",
                         "42 ", "$1G", "2147483648", "$100000000", "clWhite", "1.5"};
    for (const char* text : bad) {
        std::int32_t value = 0;
        EXPECT_FALSE(TryStrToInt(text, value)) << text;
    }
    try {
        StrToInt("abc");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' は整数ではありません");
    }
}

TEST(FileNames, ExtensionAndFolder) {
    EXPECT_EQ(ExtractFileExt("C:\\pics\\a.PNG"), ".PNG");
    EXPECT_EQ(ExtractFileExt("a.png.bak"), ".bak");
    // A dot in a folder name does not make an extension, with either kind of separator.
    EXPECT_EQ(ExtractFileExt("C:\\dir.x\\noext"), "");
    EXPECT_EQ(ExtractFileExt("/tmp/dir.x/noext"), "");
    EXPECT_EQ(ExtractFilePath("C:\\plugins\\ifbmp.spi"), "C:\\plugins\\");
    EXPECT_EQ(ExtractFileName("C:\\plugins\\ifbmp.spi"), "ifbmp.spi");
    EXPECT_EQ(ChangeFileExt("C:\\a\\Quirn.exe", ".ini"), "C:\\a\\Quirn.ini");
    // Only ASCII letters are lowered, so Ä keeps its case.
    EXPECT_EQ(LowerCase("ÄB.PNG"), "Äb.png");
}

TEST(Text, Utf8RoundTripsThroughUtf16) {
    // The emoji lies outside the basic plane and takes a surrogate pair in UTF-16.
    const std::string text = "比較用画像1(&S) ＭＳ Ｐゴシック 😀";
    EXPECT_EQ(WideToUtf8(Utf8ToWide(text)), text);
    EXPECT_EQ(Utf8ToWide("\xff").size(), 1u);  // malformed input becomes one replacement character
}
