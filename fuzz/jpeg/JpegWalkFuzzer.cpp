// Fuzz target for the walk over a JPEG's coded data
// (plugins/common/JpegEntropy.h) that the WIC plug-in runs before Windows'
// decoder sees a file: any bytes as a file. Besides not faulting, the walk
// must never call a file cut short that libjpeg-turbo reads without a
// warning. (A code in no table is another matter: libjpeg-turbo's fast path
// reads it as a zero without a word, so the library is no judge of it.)
#include <cstdint>
#include <cstdlib>

#include "plugins/LibjpegReading.h"
#include "plugins/common/JpegEntropy.h"

using namespace quirn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (plugin::CheckJpegScans(data, size) == plugin::TJpegScans::CutShort &&
        test::ReadWithLibjpeg(data, size, std::uint64_t{1} << 20) == test::ELibjpegReading::Clean)
        std::abort();
    return 0;
}
