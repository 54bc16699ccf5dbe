// The folder search under plug-in discovery: masks and entry attributes.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/files/FindFiles.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

using namespace quirn;

namespace {

// * matches any run of characters, including none: ".spi" matches "*.SPI" and "" matches "*". ?
// matches exactly one character, so "ac" fails "a?c". The mask must cover the whole name, so
// "x.spi.bak" does not match.
TEST(FindFiles, MasksMatchWithoutRegardToCase) {
    const struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"ifjpeg.spi", "*.SPI", true}, {"IFJPEG.SPI", "*.SPI", true}, {"a.Spi", "*.spi", true},
        {".spi", "*.SPI", true},       {"x.spi.bak", "*.SPI", false}, {"x.sp", "*.SPI", false},
        {"spi", "*.SPI", false},       {"a.b.spi", "*.SPI", true},    {"abc", "a?c", true},
        {"ac", "a?c", false},          {"anything", "*", true},       {"", "*", true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(FindFiles, ListsMatchingEntriesWithTheirAttributes) {
    TempDir dir;
    for (const char* name : {"one.SPI", "two.spi", "three.txt"}) std::ofstream(dir.Path(name)) << "x";
    std::filesystem::create_directory(std::filesystem::u8path(dir.Path("sub.spi")));
#ifdef _WIN32
    // On Windows a file is hidden by its attribute. Elsewhere a leading dot hides it, and the test
    // expects faHidden in either case.
    std::ofstream(dir.Path("hidden.spi")) << "x";
    ::SetFileAttributesW(Utf8ToWide(dir.Path("hidden.spi")).c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
    std::ofstream(dir.Path(".hidden.spi")) << "x";
#endif
    // The folder is passed with a trailing delimiter, and the mask is applied to each entry name.
    auto entries = FindFiles(dir.Path("") + PathDelimiter(), "*.SPI");
    // Sorting by name makes the checks independent of listing order. Both possible hidden names
    // sort before "one.SPI".
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
    // Four entries are expected: the hidden file, one.SPI, the folder sub.spi and two.spi. A
    // folder is listed when its name matches, and three.txt is left out.
    ASSERT_EQ(entries.size(), 4u);
    const std::string hiddenName = entries[0].Name;
    EXPECT_TRUE(hiddenName == ".hidden.spi" || hiddenName == "hidden.spi");
    EXPECT_TRUE(entries[0].Attr & faHidden);
    EXPECT_EQ(entries[1].Name, "one.SPI");
    EXPECT_FALSE(entries[1].Attr & (faHidden | faDirectory));
    EXPECT_EQ(entries[2].Name, "sub.spi");
    EXPECT_TRUE(entries[2].Attr & faDirectory);
    EXPECT_EQ(entries[3].Name, "two.spi");

    // A folder that does not exist yields an empty list, not an exception.
    EXPECT_TRUE(FindFiles(dir.Path("absent") + PathDelimiter(), "*.SPI").empty());
}

}  // namespace
