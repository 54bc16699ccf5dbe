// Loading a module by path, finding its exports, unloading it once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/process/Module.h"

using namespace quirn;

namespace {

TEST(Module, LoadsByPathFindsExportsAndUnloads) {
    TempDir dir;
    const std::string path = dir.Path("m.spi");
    // Copying the test module into a fresh folder gives a path that only this test loads, so
    // ModuleLoaded reports on this owner alone.
    std::filesystem::copy_file(QUIRN_TEST_MODULE, std::filesystem::u8path(path));
    {
        TModule module = TModule::Load(path);
        ASSERT_TRUE(module);
        EXPECT_NE(module.GetProcAddress("ModuleProbe"), nullptr);
        EXPECT_EQ(module.GetProcAddress("NoSuchExport"), nullptr);
        EXPECT_TRUE(ModuleLoaded(path));
        // Moving hands the loaded module to the new owner. The source then tests false, the module
        // stays loaded, and it unloads only when `moved` leaves the scope.
        TModule moved = std::move(module);
        EXPECT_FALSE(module);
        EXPECT_TRUE(ModuleLoaded(path));
    }
    EXPECT_FALSE(ModuleLoaded(path));

    // A file with the module's extension but text inside must fail to load, as must a path that
    // does not exist and an empty path.
    std::ofstream(dir.Path("text.spi")) << "not a module";
    EXPECT_FALSE(TModule::Load(dir.Path("text.spi")));
    EXPECT_FALSE(TModule::Load(dir.Path("missing.spi")));
    EXPECT_FALSE(TModule::Load(""));
    EXPECT_EQ(TModule().GetProcAddress("GetPluginInfo"), nullptr);
}

}  // namespace
