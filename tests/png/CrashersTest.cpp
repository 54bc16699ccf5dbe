// Inputs that once crashed, hung or leaked in the codec (kept from fuzzing):
// each must now load or fail with one of the codec's errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "PngTestSupport.h"

using namespace quirn;

TEST(PngCrashers, EveryKeptInputEndsCleanly) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUIRN_PNG_CRASHERS)) {
        if (!entry.is_regular_file()) continue;
        ++count;
        SCOPED_TRACE(entry.path().string());
        TPNGObject png;
        try {
            png.LoadFromFile(entry.path().string());
            TMemoryStream out;
            png.SaveToStream(out);
        } catch (const Exception&) {
            // The codec's own errors are the expected end of bad input.
        }
    }
    EXPECT_GT(count, 0);
}
