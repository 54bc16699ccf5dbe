// The platform pieces under the plug-in host: modules, movable memory and
// the folder search.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <fstream>

#include "platform/FindFiles.h"
#include "platform/LocalMemory.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "tests/spi/SpiTestSupport.h"

using namespace quirn;

namespace {

// The masks ignore case and must match the whole name: "*" may match nothing, so ".spi" and ""
// match, "x.spi.bak" fails because the mask ends at ".SPI", and "?" needs exactly one character,
// so "ac" fails.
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
    // A folder whose name fits the mask is listed as well, so four entries are expected: the
    // hidden file, one.SPI, sub.spi and two.spi, while three.txt is left out.
    std::filesystem::create_directory(std::filesystem::u8path(dir.Path("sub.spi")));
#ifdef _WIN32
    std::ofstream(dir.Path("hidden.spi")) << "x";
    ::SetFileAttributesW(Utf8ToWide(dir.Path("hidden.spi")).c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
    std::ofstream(dir.Path(".hidden.spi")) << "x";
#endif
    auto entries = FindFiles(spitest::Folder(dir), "*.SPI");
    // Sorting by name fixes the order, and the hidden file sorts first under either name, since
    // both '.' and 'h' come before 'o', 's' and 't'.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
    ASSERT_EQ(entries.size(), 4u);
    const std::string hiddenName = entries[0].Name;
    EXPECT_TRUE(hiddenName == ".hidden.spi" || hiddenName == "hidden.spi");
    EXPECT_TRUE(entries[0].Attr & faHidden);
    EXPECT_EQ(entries[1].Name, "one.SPI");
    EXPECT_FALSE(entries[1].Attr & (faHidden | faDirectory));
    EXPECT_EQ(entries[2].Name, "sub.spi");
    EXPECT_TRUE(entries[2].Attr & faDirectory);
    EXPECT_EQ(entries[3].Name, "two.spi");

    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(FindFiles(dir.Path("absent") + PathDelimiter(), "*.SPI").empty());
}

TEST(LocalMemory, BlocksLockToTheirBytesAndAreReleasedOnce) {
    HLOCAL handle = quirn::LocalAllocMovable(10);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(quirn::LocalSize(handle), 10u);
    {
        // Nothing else frees `handle`, so the block count of zero further down depends on this
        // block releasing it when the scope ends.
        TLocalBlock block(handle);
        auto* p = static_cast<std::uint8_t*>(block.Lock());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[9], 0);  // zero-filled
        p[9] = 7;
        // Locking twice gives the same address, and after Unlock a new lock still sees the byte
        // written, so the contents outlive the lock.
        EXPECT_EQ(block.Lock(), p);  // already locked: the same address
        block.Unlock();
        EXPECT_EQ(static_cast<std::uint8_t*>(block.Lock())[9], 7);
    }
    // A null handle locks to null, has size 0, and its free returns null.
    EXPECT_EQ(quirn::LocalLock(nullptr), nullptr);
    EXPECT_EQ(quirn::LocalSize(nullptr), 0u);
    EXPECT_EQ(quirn::LocalFree(nullptr), nullptr);
#ifndef _WIN32
    // A handle the allocator did not make is refused, not followed.
    int foreign = 0;
    const std::size_t before = quirn::LocalInvalidHandleCount();
    EXPECT_EQ(quirn::LocalLock(&foreign), nullptr);
    EXPECT_EQ(quirn::LocalFree(&foreign), static_cast<HLOCAL>(&foreign));
    // Both the refused lock and the refused free add to the count, and the refused free hands the
    // handle back.
    EXPECT_EQ(quirn::LocalInvalidHandleCount(), before + 2);
    // Fixed blocks are their own address, as plug-ins that write through the
    // handle expect; empty movable blocks cannot be locked.
    HLOCAL fixed = ::LocalAlloc(LPTR, 4);
    EXPECT_EQ(::LocalLock(fixed), fixed);
    HLOCAL empty = ::LocalAlloc(LMEM_MOVEABLE, 0);
    EXPECT_EQ(::LocalLock(empty), nullptr);
    ::LocalFree(fixed);
    ::LocalFree(empty);
    EXPECT_EQ(quirn::LocalBlockCount(), 0u);
#endif
}

TEST(Module, LoadsByPathFindsExportsAndUnloads) {
    TempDir dir;
    const std::string path = spitest::Install(dir, "qt_first", "m.spi");
    {
        TModule module = TModule::Load(path);
        ASSERT_TRUE(module);
        EXPECT_NE(module.GetProcAddress("GetPluginInfo"), nullptr);
        EXPECT_EQ(module.GetProcAddress("NoSuchExport"), nullptr);
        EXPECT_TRUE(ModuleLoaded(path));
        // Moving hands the loaded module to `moved` and leaves `module` empty; the library is
        // unloaded only when `moved` is destroyed.
        TModule moved = std::move(module);
        EXPECT_FALSE(module);
        EXPECT_TRUE(ModuleLoaded(path));
    }
    EXPECT_FALSE(ModuleLoaded(path));

    std::ofstream(dir.Path("text.spi")) << "not a module";
    // Loading fails for a file that is not a module, a missing file and an empty path.
    EXPECT_FALSE(TModule::Load(dir.Path("text.spi")));
    EXPECT_FALSE(TModule::Load(dir.Path("missing.spi")));
    EXPECT_FALSE(TModule::Load(""));
    EXPECT_EQ(TModule().GetProcAddress("GetPluginInfo"), nullptr);
}

}  // namespace
